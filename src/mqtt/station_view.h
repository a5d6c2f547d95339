// What the broker is told of the station: the view the observer calls build
// up, turned into retained state messages, and the record of what was sent
// so that only changes go out.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/alert.h"
#include "core/sensor_list.h"
#include "core/settings.h"
#include "mqtt/topics.h"

namespace nembra {

struct StationView {
    std::int32_t temperature = 0;  // whole °C, the thermometer's last report
    // The station's 0 before the first report, and the last report of a
    // thermometer since unplugged, are no reading: published as unavailable.
    bool sensorPresent = false;
    bool readingSeen = false;  // a report came since the thermometer was (re)plugged
    std::string sensorStatus;  // Windows-1251, as on the pages
    std::string moduleStatus;
    std::int32_t t13 = 0;  // the forecast's inputs
    std::int32_t t21 = 0;
    // Both of today's captures were made: before that t13 and t21 are zeros
    // or yesterday's, and the forecast is unknown.
    bool forecastKnown = false;
    ChannelArray outputs{};               // as checkS: above 0 is on
    ChannelArray holds{};                 // as checkU: not 0 is held
    SensorList sensors;                   // every sensor, as the station last listed them
    std::optional<FrostOutlook> outlook;  // tonight's, once the alerts worked one out

    bool temperatureKnown() const { return sensorPresent && readingSeen; }
    bool operator==(const StationView&) const = default;
};

// The temperature goes out at least this often, changed or not.
inline constexpr std::chrono::seconds kTemperatureRefresh{60};

// The forecast's payload while today's captures are missing: Home
// Assistant's config maps it to its own "unknown".
inline constexpr const char* kUnknownForecast = "unknown";

struct MqttMessage {
    std::string topic;
    std::string payload;  // UTF-8

    bool operator==(const MqttMessage&) const = default;
};

// Every state message of the view, in a fixed order: the temperature (only
// while it is known) and then its availability, so that "online" never
// shows a stale value; the two status texts, the forecast, then output and
// hold of each channel; then each sensor's (sensorStateMessages()); then,
// once there is an outlook, tonight's frost verdict and predicted minimum
// ("unknown" before the fit has enough nights).
std::vector<MqttMessage> stateMessages(const Topics& topics, const StationView& view);

// An alert as the event topic carries it: {"kind","sensor","title","message","priority","time"}.
MqttMessage alertMessage(const Topics& topics, const Alert& alert);

// What went out, so that only changes go out again; the message on one
// topic (the temperature) also goes out again, changed or not, once its
// refresh interval has passed.
class SentStates {
public:
    using Clock = std::chrono::steady_clock;

    SentStates(Clock::duration refresh, std::string refreshedTopic)
        : refresh_(refresh), refreshedTopic_(std::move(refreshedTopic)) {}

    // The messages of `wanted` to send at `now`; from now on they count as sent.
    std::vector<MqttMessage> due(const std::vector<MqttMessage>& wanted, Clock::time_point now);

    // When the refreshed message goes out again if nothing changes; never
    // while the last list did not hold it.
    Clock::time_point refreshDue() const { return refreshDue_; }

    // A new connection: everything goes out again.
    void forget() {
        sent_.clear();
        refreshDue_ = {};
    }

private:
    Clock::duration refresh_;
    std::string refreshedTopic_;
    Clock::time_point refreshDue_{};
    std::map<std::string, std::string> sent_;
};

}  // namespace nembra
