// Every sensor of the station's list on the broker: its states under
// BASE/sensor/NAME/, and one Home Assistant entity per quantity it has shown
// (temperature; humidity and dew point where it has humidity). A sensor
// that goes keeps its entities, made unavailable, and comes back under the
// same ids.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/sensor_list.h"
#include "mqtt/discovery.h"

namespace nembra {

// The states of `sensors`, in their order: for a present sensor each value
// it has (hundredths, "21.25") and then "online", so that "online" never
// shows a stale value; for an absent one "offline" alone. A sensor whose
// name cannot be a topic level has none.
std::vector<MqttMessage> sensorStateMessages(const Topics& topics, const SensorList& sensors);

// Which configs went out on this connection, and which quantities each
// sensor has shown during the run.
class SensorAnnouncements {
public:
    // The configs to send now: each quantity of a sensor once the sensor
    // has shown a value of it, and again when its label changed.
    std::vector<MqttMessage> due(const Topics& topics, std::string_view prefix, const DeviceInfo& device,
                                 const SensorList& sensors);

    // A new connection, or Home Assistant restarted: all go out again.
    void forget() { sent_.clear(); }

private:
    std::map<std::string, std::set<Quantity>> shown_;  // by sensor name, for the whole run
    std::map<std::string, std::string> sent_;          // config topic -> payload
};

}  // namespace nembra
