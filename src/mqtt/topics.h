// The topics of one station under its base topic, and the commands read from
// them:
//
//   BASE/availability                online / offline (the last will)
//   BASE/temperature                 whole °C, as the tray shows it
//   BASE/temperature/available       online / offline: a reading exists
//   BASE/thermometer_status, BASE/module_status, BASE/forecast   texts
//   BASE/output/N, BASE/hold/N       ON / OFF, channel N = 0..7
//   BASE/output/N/set, BASE/hold/N/set   commands, ON / OFF
//   BASE/sensor/NAME/temperature     each sensor by its stable name: °C,
//   BASE/sensor/NAME/humidity        % RH and dew point °C in hundredths
//   BASE/sensor/NAME/dew_point       ("21.25")
//   BASE/sensor/NAME/available       online / offline: the sensor answers
//   BASE/frost_tonight               ON / OFF: the evening's frost verdict
//   BASE/frost_minimum               the predicted night minimum, °C in hundredths
//   BASE/alert                       each alert as JSON, not retained
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nembra {

inline constexpr int kSwitchChannels = 8;

enum class SwitchKind { Output, Hold };

// What a sensor measures, each one entity and one state topic.
enum class Quantity { Temperature, Humidity, DewPoint };

// "temperature", "humidity", "dew_point": the last level of its state topic
// and of its object id.
std::string_view quantityName(Quantity quantity);

// A sensor's stable name may become a topic level: made only of
// [A-Za-z0-9._-] and not empty, so never '+', '#', '/' or NUL.
bool topicSafeSensorName(std::string_view name);

struct SwitchTarget {
    SwitchKind kind = SwitchKind::Output;
    int channel = 0;  // 0..7, channel 0 is bit 0 of the output report

    bool operator==(const SwitchTarget&) const = default;
};

class Topics {
public:
    explicit Topics(std::string base) : base_(std::move(base)) {}

    const std::string& base() const { return base_; }
    std::string availability() const { return base_ + "/availability"; }
    std::string temperature() const { return base_ + "/temperature"; }
    std::string temperatureAvailability() const { return temperature() + "/available"; }
    std::string sensorStatus() const { return base_ + "/thermometer_status"; }
    std::string moduleStatus() const { return base_ + "/module_status"; }
    std::string forecast() const { return base_ + "/forecast"; }
    std::string frostTonight() const { return base_ + "/frost_tonight"; }
    std::string frostMinimum() const { return base_ + "/frost_minimum"; }
    std::string alertEvent() const { return base_ + "/alert"; }
    std::string switchState(SwitchTarget target) const;
    std::string switchCommand(SwitchTarget target) const { return switchState(target) + "/set"; }
    // `name` must be topicSafeSensorName().
    std::string sensorValue(std::string_view name, Quantity quantity) const;
    std::string sensorAvailability(std::string_view name) const;

    // The subscriptions that bring every command (and topics that only look
    // like one, such as BASE/output/9/set).
    std::vector<std::string> commandFilters() const;

    // The switch that a topic matched by commandFilters() names; nullopt when
    // it names none.
    std::optional<SwitchTarget> commandTarget(std::string_view topic) const;

private:
    std::string base_;
};

// "ON" -> true, "OFF" -> false, exactly; anything else nullopt.
std::optional<bool> switchPayload(std::string_view payload);

inline const char* switchText(bool on) { return on ? "ON" : "OFF"; }

}  // namespace nembra
