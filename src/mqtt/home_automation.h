// What the station sees of home automation: one observer made by the run-time
// module nembra-mqtt.so (libmosquitto), loaded only when MQTT is 1.
#pragma once

#include "core/module_header.h"

namespace nembra {

class ChannelMatrix;
class StationObserver;
class StationState;

// The module's entry table. createHomeAutomation reads the MQTT_* settings of
// `state`, then talks to the broker on a thread of its own until the observer
// is destroyed. Commands switch the outputs through `channels`. Both must
// outlive the observer. Throws Error (ConvertError for a bad setting) when it
// cannot start.
struct HomeAutomationModule {
    ModuleHeader header;
    StationObserver* (*createHomeAutomation)(StationState& state, ChannelMatrix& channels);
};
inline constexpr const char* kMqttModuleFile = "nembra-mqtt.so";

}  // namespace nembra
