// The thermometer page's address as the station's start line prints it:
// Home Assistant links the device to it.
#pragma once

#include <string>
#include <string_view>

#include "core/settings.h"

namespace nembra {

// "http://HOST:PORT/": HOST is the address of `WEB-Server Bind`, or
// `hostName` when the station listens on every address; PORT is
// `WEB-ServerT Port`. Empty when the bind address is not one (the station
// then does not start its pages either) or no host name is known.
std::string thermometerPageUrl(const SettingsList& settings, std::string_view hostName);

}  // namespace nembra
