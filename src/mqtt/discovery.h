// Home Assistant's MQTT discovery: one retained config message per entity
// under PREFIX/<component>/<node id>/<object id>/config. Four sensors
// (temperature, the two status texts, the frost forecast) and sixteen
// switches (output and hold of each channel), all of one device, all
// available while BASE/availability says "online".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mqtt/station_view.h"
#include "mqtt/topics.h"

namespace nembra {

struct DeviceInfo {
    std::string id;  // the station name: node id, device identifier, stem of the unique ids
    std::string name;
    std::string model;
    std::string version;
};

// Every config message, payloads as JSON (UTF-8).
std::vector<MqttMessage> discoveryConfigs(const Topics& topics, std::string_view prefix, const DeviceInfo& device);

// Where Home Assistant says "online" when it (re)starts.
inline std::string discoveryStatusTopic(std::string_view prefix) { return std::string(prefix) + "/status"; }

// A JSON string literal of UTF-8 text: quotes, backslashes and control
// characters escaped.
std::string jsonString(std::string_view utf8);

}  // namespace nembra
