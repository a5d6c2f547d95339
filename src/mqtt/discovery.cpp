/*
 * Builds Home Assistant discovery messages: one JSON config per entity, published under
 * `prefix/component/deviceId/objectId/config`. A small `JsonObject` builder appends members in
 * order. `entityConfig()` adds the members every entity shares: name, unique id, the station's
 * availability, QoS, and the device and origin blocks. Each builder then adds its own topics and
 * classes. `discoveryConfigs()` gives the configs that never change. `frostConfigs()`,
 * `sensorConfig()` and `outputConfigs()` give the ones the session sends once a forecast, a sensor
 * or a hold flag is known. `outputConfigs()` pairs a new entity with an empty config for the other
 * kind, so each output has one entity.
 */
#include "mqtt/discovery.h"

#include <cstdio>

namespace nembra {

namespace {

// Members in the order added; values already JSON.
class JsonObject {
public:
    // `text()` escapes the value; `raw()` inserts it as it is, so a caller of `raw()` must pass
    // valid JSON such as a number, an array or a `str()` of another object.
    JsonObject& text(std::string_view key, std::string_view utf8) { return raw(key, jsonString(utf8)); }
    JsonObject& raw(std::string_view key, std::string_view json) {
        // The comma goes only before the second and later members. Keys are escaped like values,
        // and repeated keys are not detected.
        body_ += (body_.empty() ? "" : ",") + jsonString(key) + ":" + std::string(json);
        return *this;
    }
    std::string str() const { return "{" + body_ + "}"; }

private:
    std::string body_;
};

struct Entity {
    // The component and `objectId` both go into the config topic, and `objectId` also forms the
    // unique id.
    std::string_view component;  // "sensor", "switch" or "button"
    std::string objectId;
    std::string name;
};

constexpr const char* kMaker = "nembra";

// Several refreshes may be lost before a value counts as stale.
constexpr auto kTemperatureExpiry = 3 * kTemperatureRefresh;

JsonObject deviceBlock(const DeviceInfo& device) {
    JsonObject block;
    // Home Assistant expects a list of identifiers; the device id is its only entry.
    block.raw("identifiers", "[" + jsonString(device.id) + "]")
        .text("name", device.name)
        .text("manufacturer", kMaker)
        .text("model", device.model)
        .text("sw_version", device.version);
    if (!device.configurationUrl.empty()) block.text("configuration_url", device.configurationUrl);
    return block;
}

// The program that made the config; Home Assistant logs it with each discovery.
JsonObject originBlock(const DeviceInfo& device) {
    JsonObject block;
    block.text("name", kMaker).text("sw_version", device.version);
    return block;
}

JsonObject availabilityEntry(const std::string& topic) {
    JsonObject entry;
    entry.text("topic", topic).text("payload_available", "online").text("payload_not_available", "offline");
    return entry;
}

// The members every entity has; the station's availability unless the
// entity brings a list of its own.
JsonObject entityConfig(const Topics& topics, const DeviceInfo& device, const Entity& entity,
                        bool ownAvailability = false) {
    JsonObject config;
    // The unique id joins the device id and object id; id "abc" with object "temperature" gives
    // "abc_temperature".
    config.text("name", entity.name).text("unique_id", device.id + "_" + entity.objectId);
    // An entity with its own availability list skips the single-topic keys, so the config never
    // carries both forms.
    if (!ownAvailability)
        config.text("availability_topic", topics.availability())
            .text("payload_available", "online")
            .text("payload_not_available", "offline");
    config.raw("qos", "1").raw("device", deviceBlock(device).str()).raw("origin", originBlock(device).str());
    return config;
}

std::string configTopic(std::string_view prefix, const DeviceInfo& device, const Entity& entity) {
    // Prefix "p", component "switch", id "abc" and object "hold_2" give
    // "p/switch/abc/hold_2/config".
    return std::string(prefix) + "/" + std::string(entity.component) + "/" + device.id + "/" + entity.objectId +
           "/config";
}

MqttMessage configMessage(std::string_view prefix, const DeviceInfo& device, const Entity& entity, JsonObject config) {
    return {configTopic(prefix, device, entity), config.str()};
}

// Shown only while the station is online AND a thermometer gives readings;
// a value not refreshed for a few minutes expires as well.
MqttMessage temperatureSensor(const Topics& topics, std::string_view prefix, const DeviceInfo& device) {
    const Entity entity{"sensor", "temperature", "Temperature"};
    // `true` because the two-entry availability list below replaces the single topic.
    JsonObject config = entityConfig(topics, device, entity, true);
    config
        .raw("availability", "[" + availabilityEntry(topics.availability()).str() + "," +
                                 availabilityEntry(topics.temperatureAvailability()).str() + "]")
        .text("availability_mode", "all")
        .text("state_topic", topics.temperature())
        .text("device_class", "temperature")
        .text("unit_of_measurement", "°C")
        .text("state_class", "measurement")
        .raw("expire_after", std::to_string(kTemperatureExpiry.count()));
    return configMessage(prefix, device, entity, std::move(config));
}

struct QuantityLook {
    const char* nameSuffix;  // after the label
    const char* deviceClass;
    const char* unit;
};

QuantityLook quantityLook(Quantity quantity) {
    // No default branch: Temperature, and any value not listed, takes the plain temperature look
    // below with no name suffix.
    switch (quantity) {
        case Quantity::Humidity: return {" humidity", "humidity", "%"};
        case Quantity::DewPoint: return {" dew point", "temperature", "°C"};
        case Quantity::Temperature: break;
    }
    return {"", "temperature", "°C"};
}

// Tenths are what the sensors can tell apart; the state keeps hundredths.
constexpr int kSensorDisplayPrecision = 1;

MqttMessage textSensor(const Topics& topics, std::string_view prefix, const DeviceInfo& device, Entity entity,
                       const std::string& stateTopic, bool diagnostic) {
    JsonObject config = entityConfig(topics, device, entity);
    config.text("state_topic", stateTopic);
    // Diagnostic entities show under the device's diagnostics instead of its main controls.
    if (diagnostic) config.text("entity_category", "diagnostic");
    return configMessage(prefix, device, entity, std::move(config));
}

// Its "unknown" payload becomes Home Assistant's own unknown state.
MqttMessage forecastSensor(const Topics& topics, std::string_view prefix, const DeviceInfo& device) {
    const Entity entity{"sensor", "forecast", "Frost forecast"};
    JsonObject config = entityConfig(topics, device, entity);
    config.text("state_topic", topics.forecast())
        .text("value_template", std::string("{{ None if value == '") + kUnknownForecast + "' else value }}");
    return configMessage(prefix, device, entity, std::move(config));
}

MqttMessage switchConfig(const Topics& topics, std::string_view prefix, const DeviceInfo& device, SwitchTarget target) {
    const bool hold = target.kind == SwitchKind::Hold;
    const std::string n = std::to_string(target.channel);
    // Channel 3 gives object "hold_3" named "Output 3 hold", or "output_3" named "Output 3" for
    // the output itself.
    const Entity entity{"switch", (hold ? "hold_" : "output_") + n, "Output " + n + (hold ? " hold" : "")};
    JsonObject config = entityConfig(topics, device, entity);
    config.text("state_topic", topics.switchState(target))
        .text("command_topic", topics.switchCommand(target))
        .text("payload_on", "ON")
        .text("payload_off", "OFF")
        .text("state_on", "ON")
        .text("state_off", "OFF");
    // The hold flag says how the output behaves: a setting of the device.
    if (hold) config.text("entity_category", "config");
    return configMessage(prefix, device, entity, std::move(config));
}

// A press sends what a switch's ON sends: the output goes on and the
// station switches it off again at the next tick.
Entity buttonEntity(int channel) {
    const std::string n = std::to_string(channel);
    // The button shares the name "Output n" with the output switch, so the output keeps its name
    // when its entity changes kind.
    return {"button", "pulse_" + n, "Output " + n};
}

MqttMessage buttonConfig(const Topics& topics, std::string_view prefix, const DeviceInfo& device, int channel) {
    const Entity entity = buttonEntity(channel);
    JsonObject config = entityConfig(topics, device, entity);
    // A press publishes "ON" on the same command topic the output's switch uses.
    config.text("command_topic", topics.switchCommand({SwitchKind::Output, channel})).text("payload_press", "ON");
    return configMessage(prefix, device, entity, std::move(config));
}

}  // namespace

std::string objectIdText(std::string_view name) {
    std::string out;
    for (const char c : name) {
        // Only ASCII letters, digits and '-' pass. Every other byte, '_' included, becomes '_' and
        // two hex digits, so "a b" gives "a_20b" and distinct names stay distinct.
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (kept) {
            out += c;
        } else {
            char escaped[4];
            // The double cast prints a byte above 0x7f as two hex digits instead of a
            // sign-extended value; three characters plus the NUL fill the buffer.
            std::snprintf(escaped, sizeof escaped, "_%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += escaped;
        }
    }
    return out;
}

MqttMessage sensorConfig(const Topics& topics, std::string_view prefix, const DeviceInfo& device, std::string_view name,
                         std::string_view label, Quantity quantity) {
    const QuantityLook look = quantityLook(quantity);
    // The object id joins the escaped name and the quantity's name, so each quantity of one sensor
    // gets its own entity.
    const Entity entity{"sensor", "sensor_" + objectIdText(name) + "_" + std::string(quantityName(quantity)),
                        std::string(label) + look.nameSuffix};
    JsonObject config = entityConfig(topics, device, entity, true);
    config
        .raw("availability", "[" + availabilityEntry(topics.availability()).str() + "," +
                                 availabilityEntry(topics.sensorAvailability(name)).str() + "]")
        .text("availability_mode", "all")
        .text("state_topic", topics.sensorValue(name, quantity))
        .text("device_class", look.deviceClass)
        .text("unit_of_measurement", look.unit)
        .text("state_class", "measurement")
        .raw("suggested_display_precision", std::to_string(kSensorDisplayPrecision));
    return configMessage(prefix, device, entity, std::move(config));
}

std::string jsonString(std::string_view utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        // Only quotes, backslashes and bytes below 0x20 are escaped; UTF-8 sequences and 0x7f pass
        // as they are.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::vector<MqttMessage> discoveryConfigs(const Topics& topics, std::string_view prefix, const DeviceInfo& device) {
    // The output entities are not here: their kind depends on the hold flags, and
    // `outputConfigs()` gives them.
    std::vector<MqttMessage> messages{
        temperatureSensor(topics, prefix, device),
        textSensor(topics, prefix, device, {"sensor", "thermometer_status", "Thermometer status"},
                   topics.sensorStatus(), true),
        textSensor(topics, prefix, device, {"sensor", "module_status", "Output module status"}, topics.moduleStatus(),
                   true),
        forecastSensor(topics, prefix, device),
    };
    for (int channel = 0; channel < kSwitchChannels; ++channel)
        messages.push_back(switchConfig(topics, prefix, device, {SwitchKind::Hold, channel}));
    return messages;
}

std::vector<MqttMessage> frostConfigs(const Topics& topics, std::string_view prefix, const DeviceInfo& device) {
    // The session publishes these once there is an outlook, and again after each announcement.
    const Entity tonight{"binary_sensor", "frost_tonight", "Frost tonight"};
    JsonObject verdict = entityConfig(topics, device, tonight);
    verdict.text("state_topic", topics.frostTonight())
        .text("device_class", "cold")
        .text("payload_on", "ON")
        .text("payload_off", "OFF");
    const Entity minimum{"sensor", "frost_minimum", "Predicted night minimum"};
    JsonObject predicted = entityConfig(topics, device, minimum);
    predicted.text("state_topic", topics.frostMinimum())
        .text("device_class", "temperature")
        .text("unit_of_measurement", "°C")
        .text("value_template", std::string("{{ None if value == '") + kUnknownForecast + "' else value }}")
        .raw("suggested_display_precision", std::to_string(kSensorDisplayPrecision));
    return {configMessage(prefix, device, tonight, std::move(verdict)),
            configMessage(prefix, device, minimum, std::move(predicted))};
}

std::vector<MqttMessage> outputConfigs(const Topics& topics, std::string_view prefix, const DeviceInfo& device,
                                       int channel, bool held) {
    const SwitchTarget output{SwitchKind::Output, channel};
    // A held output becomes a switch and its button's config is emptied; an unheld one becomes a
    // button and its former switch's config is emptied. An empty config removes an entity in Home
    // Assistant discovery.
    if (held)
        return {{configTopic(prefix, device, buttonEntity(channel)), ""}, switchConfig(topics, prefix, device, output)};
    // The name stays empty because only the object id, for the config topic, is used.
    const Entity formerSwitch{"switch", "output_" + std::to_string(channel), ""};
    return {{configTopic(prefix, device, formerSwitch), ""}, buttonConfig(topics, prefix, device, channel)};
}

}  // namespace nembra
