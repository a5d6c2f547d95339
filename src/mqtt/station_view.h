// What the broker is told of the station: the view the observer calls build
// up, turned into retained state messages, and the record of what was sent
// so that only changes go out.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/settings.h"
#include "mqtt/topics.h"

namespace nembra {

struct StationView {
    std::int32_t temperature = 0;  // whole °C
    std::string sensorStatus;      // Windows-1251, as on the pages
    std::string moduleStatus;
    std::int32_t t13 = 0;  // the forecast's inputs
    std::int32_t t21 = 0;
    ChannelArray outputs{};  // as checkS: above 0 is on
    ChannelArray holds{};    // as checkU: not 0 is held

    bool operator==(const StationView&) const = default;
};

struct MqttMessage {
    std::string topic;
    std::string payload;  // UTF-8

    bool operator==(const MqttMessage&) const = default;
};

// Every state message of the view, in a fixed order: temperature, the two
// status texts, the forecast, then output and hold of each channel.
std::vector<MqttMessage> stateMessages(const Topics& topics, const StationView& view);

class SentStates {
public:
    // The messages of `wanted` whose payload differs from the last one sent
    // on their topic; from now on they count as sent.
    std::vector<MqttMessage> changes(const std::vector<MqttMessage>& wanted);

    // A new connection: everything goes out again.
    void forget() { sent_.clear(); }

private:
    std::map<std::string, std::string> sent_;
};

}  // namespace nembra
