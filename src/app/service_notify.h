// The service manager's readiness protocol: when started as a notify
// service, NOTIFY_SOCKET names a datagram socket that hears "READY=1" once
// the station serves its pages and "STOPPING=1" when it begins to stop.
// Without NOTIFY_SOCKET nothing is sent.
#pragma once

#include <string>

namespace nembra {

// Sends one state message; false when there is no socket or it failed.
bool notifyServiceManager(const std::string& state);

}  // namespace nembra
