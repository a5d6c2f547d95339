// One way an alert leaves the station (push, e-mail, webhook).
#pragma once

#include <atomic>

#include "core/alert.h"

namespace nembra {

class AlertChannel {
public:
    virtual ~AlertChannel() = default;
    // "push", "e-mail", "webhook": for the lines on standard error.
    virtual const char* name() const = 0;
    // Delivers the alert or throws Error with a reason that names no password
    // or token. Gives up soon after `cancelled` turns true. Worker thread.
    virtual void send(const Alert& alert, const std::atomic<bool>& cancelled) = 0;
};

}  // namespace nembra
