// Home Assistant's MQTT discovery: one retained config message per entity
// under PREFIX/<component>/<node id>/<object id>/config. Four sensors
// (temperature, the two status texts, the frost forecast), eight hold
// switches, and for each output one entity: a switch while it is held, a
// button that pulses it while it is not (the station releases such an
// output at the next tick, so a switch would only flicker). All belong to
// one device and are available while BASE/availability says "online"; the
// temperature also needs BASE/temperature/available.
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
    std::string configurationUrl;  // the thermometer page; empty: none
};

// The configs that never change while the station runs: the sensors and
// the hold switches. Payloads as JSON (UTF-8).
std::vector<MqttMessage> discoveryConfigs(const Topics& topics, std::string_view prefix, const DeviceInfo& device);

// Output `channel`'s entity as its hold flag makes it: first the empty
// retained config that removes the entity of the other kind, then its own.
std::vector<MqttMessage> outputConfigs(const Topics& topics, std::string_view prefix, const DeviceInfo& device,
                                       int channel, bool held);

// The config of one quantity of the sensor `name` (topicSafeSensorName()),
// named after its UTF-8 `label`: available while both the station and the
// sensor are online, its state in hundredths.
MqttMessage sensorConfig(const Topics& topics, std::string_view prefix, const DeviceInfo& device, std::string_view name,
                         std::string_view label, Quantity quantity);

// `name` fit for Home Assistant's object ids ([A-Za-z0-9_-]): every other
// character becomes '_' and its two hex digits, so that distinct names stay
// distinct ("a_b.c" -> "a_5fb_2ec").
std::string objectIdText(std::string_view name);

// Where Home Assistant says "online" when it (re)starts.
inline std::string discoveryStatusTopic(std::string_view prefix) { return std::string(prefix) + "/status"; }

// A JSON string literal of UTF-8 text: quotes, backslashes and control
// characters escaped.
// The frost verdict (a binary sensor of class "cold") and the predicted
// night minimum, announced once the alerts worked out an outlook.
std::vector<MqttMessage> frostConfigs(const Topics& topics, std::string_view prefix, const DeviceInfo& device);

std::string jsonString(std::string_view utf8);

}  // namespace nembra
