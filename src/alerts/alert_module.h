// What the station sees of the alert channels: one observer made by the
// run-time module nembra-alerts.so (libcurl), loaded only when a channel's
// address is set.
#pragma once

#include <vector>

#include "core/module_header.h"
#include "core/station_observer.h"
#include "http/metrics_text.h"

namespace nembra {

class StationState;

// The observer that sends every alert it hears on the channels.
class AlertChannels : public StationObserver {
public:
    // Every channel's counts, for /metrics. Any thread.
    virtual std::vector<AlertCounts> alertCounts() const = 0;
};

// The module's entry table. createAlertChannels reads the Alert_* settings
// of `state` and sends every alert it hears on a thread of its own until the
// observer is destroyed. Throws Error (ConvertError for a bad setting) when
// it cannot start.
struct AlertsModule {
    ModuleHeader header;
    AlertChannels* (*createAlertChannels)(StationState& state);
};

}  // namespace nembra
