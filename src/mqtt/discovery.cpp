#include "mqtt/discovery.h"

#include <cstdio>

namespace nembra {

namespace {

// Members in the order added; values already JSON.
class JsonObject {
public:
    JsonObject& text(std::string_view key, std::string_view utf8) { return raw(key, jsonString(utf8)); }
    JsonObject& raw(std::string_view key, std::string_view json) {
        body_ += (body_.empty() ? "" : ",") + jsonString(key) + ":" + std::string(json);
        return *this;
    }
    std::string str() const { return "{" + body_ + "}"; }

private:
    std::string body_;
};

struct Entity {
    std::string_view component;  // "sensor" or "switch"
    std::string objectId;
    std::string name;
};

JsonObject deviceBlock(const DeviceInfo& device) {
    JsonObject block;
    block.raw("identifiers", "[" + jsonString(device.id) + "]")
        .text("name", device.name)
        .text("model", device.model)
        .text("sw_version", device.version);
    return block;
}

// The members every entity has.
JsonObject entityConfig(const Topics& topics, const DeviceInfo& device, const Entity& entity) {
    JsonObject config;
    config.text("name", entity.name)
        .text("unique_id", device.id + "_" + entity.objectId)
        .text("availability_topic", topics.availability())
        .text("payload_available", "online")
        .text("payload_not_available", "offline")
        .raw("qos", "1")
        .raw("device", deviceBlock(device).str());
    return config;
}

MqttMessage configMessage(std::string_view prefix, const DeviceInfo& device, const Entity& entity, JsonObject config) {
    return {
        std::string(prefix) + "/" + std::string(entity.component) + "/" + device.id + "/" + entity.objectId + "/config",
        config.str()};
}

MqttMessage textSensor(const Topics& topics, std::string_view prefix, const DeviceInfo& device, Entity entity,
                       const std::string& stateTopic, bool diagnostic) {
    JsonObject config = entityConfig(topics, device, entity);
    config.text("state_topic", stateTopic);
    if (diagnostic) config.text("entity_category", "diagnostic");
    return configMessage(prefix, device, entity, std::move(config));
}

MqttMessage switchConfig(const Topics& topics, std::string_view prefix, const DeviceInfo& device, SwitchTarget target) {
    const bool hold = target.kind == SwitchKind::Hold;
    const std::string n = std::to_string(target.channel);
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

}  // namespace

std::string jsonString(std::string_view utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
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
    const Entity temperature{"sensor", "temperature", "Temperature"};
    JsonObject config = entityConfig(topics, device, temperature);
    config.text("state_topic", topics.temperature())
        .text("device_class", "temperature")
        .text("unit_of_measurement", "°C")
        .text("state_class", "measurement");
    std::vector<MqttMessage> messages{
        configMessage(prefix, device, temperature, std::move(config)),
        textSensor(topics, prefix, device, {"sensor", "thermometer_status", "Thermometer status"},
                   topics.sensorStatus(), true),
        textSensor(topics, prefix, device, {"sensor", "module_status", "Output module status"}, topics.moduleStatus(),
                   true),
        textSensor(topics, prefix, device, {"sensor", "forecast", "Frost forecast"}, topics.forecast(), false),
    };
    for (const SwitchKind kind : {SwitchKind::Output, SwitchKind::Hold})
        for (int channel = 0; channel < kSwitchChannels; ++channel)
            messages.push_back(switchConfig(topics, prefix, device, {kind, channel}));
    return messages;
}

}  // namespace nembra
