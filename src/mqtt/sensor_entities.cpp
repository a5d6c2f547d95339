/*
 * Turns the station's sensor list into state messages and discovery configs. quantityValues pairs
 * each quantity with a pointer into the reading, so both walks read the same three optionals.
 * SensorAnnouncements never drops entries from shown_, so a quantity once seen keeps being
 * announced even after the sensor vanishes. sent_ holds the last config payload per topic until
 * forget() empties it.
 */
#include "mqtt/sensor_entities.h"

#include <optional>
#include <utility>

#include "core/hundredths.h"

namespace nembra {

namespace {

using QuantityValue = std::pair<Quantity, const std::optional<std::int32_t>*>;

// The pointers aim into `sensor` and stay valid only while it lives; both callers use them within
// one loop iteration.
std::vector<QuantityValue> quantityValues(const SensorReading& sensor) {
    return {{Quantity::Temperature, &sensor.centiCelsius},
            {Quantity::Humidity, &sensor.centiPercent},
            {Quantity::DewPoint, &sensor.centiDewPoint}};
}

}  // namespace

std::vector<MqttMessage> sensorStateMessages(const Topics& topics, const SensorList& sensors) {
    std::vector<MqttMessage> messages;
    for (const SensorReading& sensor : sensors) {
        if (!topicSafeSensorName(sensor.name)) continue;
        if (sensor.present)
            for (const auto& [quantity, value] : quantityValues(sensor))
                if (*value) messages.push_back({topics.sensorValue(sensor.name, quantity), hundredthsText(**value)});
        messages.push_back({topics.sensorAvailability(sensor.name), sensor.present ? "online" : "offline"});
    }
    return messages;
}

std::vector<MqttMessage> SensorAnnouncements::due(const Topics& topics, std::string_view prefix,
                                                  const DeviceInfo& device, const SensorList& sensors) {
    std::vector<MqttMessage> out;
    for (const SensorReading& sensor : sensors) {
        if (!topicSafeSensorName(sensor.name)) continue;
        std::set<Quantity>& shown = shown_[sensor.name];
        for (const auto& [quantity, value] : quantityValues(sensor))
            if (*value) shown.insert(quantity);
        for (const Quantity quantity : shown) {
            MqttMessage config = sensorConfig(topics, prefix, device, sensor.name, sensor.label, quantity);
            auto [it, inserted] = sent_.try_emplace(config.topic, config.payload);
            // A config already sent with the same payload is skipped; a changed label changes the
            // payload, so it goes out again.
            if (!inserted && it->second == config.payload) continue;
            it->second = config.payload;
            out.push_back(std::move(config));
        }
    }
    return out;
}

}  // namespace nembra
