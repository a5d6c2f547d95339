// What the broker is told of the station: the view the observer calls build
// up, turned into retained state messages, and the record of what was sent
// so that only changes go out.
#pragma once

#include <chrono>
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

// What went out, so that only changes go out again; the first message of
// the list (the temperature) also goes out again, changed or not, once its
// refresh interval has passed.
class SentStates {
public:
    using Clock = std::chrono::steady_clock;

    explicit SentStates(Clock::duration refresh) : refresh_(refresh) {}

    // The messages of `wanted` to send at `now`; from now on they count as sent.
    std::vector<MqttMessage> due(const std::vector<MqttMessage>& wanted, Clock::time_point now);

    // When the first message goes out again if nothing changes.
    Clock::time_point refreshDue() const { return refreshDue_; }

    // A new connection: everything goes out again.
    void forget() {
        sent_.clear();
        refreshDue_ = {};
    }

private:
    Clock::duration refresh_;
    Clock::time_point refreshDue_{};
    std::map<std::string, std::string> sent_;
};

}  // namespace nembra
