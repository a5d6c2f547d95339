// The name that tells this station apart from every other on the broker:
// the default base topic, the client id, the discovery node id and the stem
// of every unique id. Stable across restarts, different for two stations on
// one machine (they live in different folders) and on two machines.
#pragma once

#include <string>
#include <string_view>

namespace nembra {

// "nembra_" and 12 hex digits of a hash of the machine's id and the station's
// folder, and of `baseTopic` (MQTT_topic) when one is set: two stations from
// one cloned system image share the first two, and their own MQTT_topic gives
// each its own client id and discovery ids too. Letters, digits and "_"
// only, as discovery wants of a node id.
std::string stationName(std::string_view machineId, std::string_view folder, std::string_view baseTopic = {});

}  // namespace nembra
