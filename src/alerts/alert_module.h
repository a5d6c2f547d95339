// What the station sees of the alert channels: one observer made by the
// run-time module nembra-alerts.so (libcurl), loaded only when a channel's
// address is set.
#pragma once

#include "core/module_header.h"

namespace nembra {

class StationObserver;
class StationState;

// The module's entry table. createAlertChannels reads the Alert_* settings
// of `state` and sends every alert it hears on a thread of its own until the
// observer is destroyed. Throws Error (ConvertError for a bad setting) when
// it cannot start.
struct AlertsModule {
    ModuleHeader header;
    StationObserver* (*createAlertChannels)(StationState& state);
};

}  // namespace nembra
