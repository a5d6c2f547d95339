/*
 * Builds every topic string from the base topic by plain concatenation with no escaping, which is
 * why sensor names must pass topicSafeSensorName. It also maps incoming command topics and
 * payloads back to switches and on/off values.
 */
#include "mqtt/topics.h"

namespace nembra {

namespace {

std::string_view kindLevel(SwitchKind kind) { return kind == SwitchKind::Output ? "output" : "hold"; }

std::string sensorLevel(const std::string& base, std::string_view name) {
    return base + "/sensor/" + std::string(name);
}

}  // namespace

std::string_view quantityName(Quantity quantity) {
    switch (quantity) {
        case Quantity::Temperature: return "temperature";
        case Quantity::Humidity: return "humidity";
        case Quantity::DewPoint: return "dew_point";
    }
    // Reached only by a value outside the three enumerators.
    return "temperature";
}

bool topicSafeSensorName(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        // Explicit ASCII ranges, unlike isalnum, do not depend on the locale or on how bytes with
        // the high bit set are read.
        const bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && c != '.' && c != '_' && c != '-') return false;
    }
    return true;
}

std::string Topics::sensorValue(std::string_view name, Quantity quantity) const {
    return sensorLevel(base_, name) + "/" + std::string(quantityName(quantity));
}

std::string Topics::sensorAvailability(std::string_view name) const { return sensorLevel(base_, name) + "/available"; }

std::string Topics::switchState(SwitchTarget target) const {
    return base_ + "/" + std::string(kindLevel(target.kind)) + "/" + std::to_string(target.channel);
}

std::vector<std::string> Topics::commandFilters() const { return {base_ + "/output/+/set", base_ + "/hold/+/set"}; }

// Compares against each of the 16 command topics in turn, so "BASE/output/9/set" and
// "BASE/output/01/set" both give nullopt, since channel 1 prints as "1".
std::optional<SwitchTarget> Topics::commandTarget(std::string_view topic) const {
    for (const SwitchKind kind : {SwitchKind::Output, SwitchKind::Hold})
        for (int channel = 0; channel < kSwitchChannels; ++channel)
            if (topic == switchCommand({kind, channel})) return SwitchTarget{kind, channel};
    return std::nullopt;
}

std::optional<bool> switchPayload(std::string_view payload) {
    // Case matters: "on" or "On" gives nullopt.
    if (payload == "ON") return true;
    if (payload == "OFF") return false;
    return std::nullopt;
}

}  // namespace nembra
