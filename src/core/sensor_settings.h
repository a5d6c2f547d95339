// The settings of one sensor, read under its stable name; none of them is
// among the lines of a new settings.ini:
//   Sensor_<name>_label            the name shown
//   Sensor_<name>_offset           added to its temperature, in °C ("-1.5")
//   Sensor_<name>_humidity_offset  added to its humidity, in %
//   Sensor_<name>_off=1            the station ignores the sensor
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/settings.h"

namespace nembra {

struct SensorSettings {
    std::string label;  // UTF-8; empty when not set
    std::int32_t centiOffset = 0;
    std::int32_t centiHumidityOffset = 0;
    bool off = false;

    bool operator==(const SensorSettings&) const = default;
};

// "Sensor_<name>_<field>".
std::string sensorSettingKey(std::string_view name, std::string_view field);

// A decimal number of at most two places after a point or comma, as
// hundredths ("-1.5" -> -150, "2" -> 200, " +0,25" -> 25); none for anything
// else, or beyond ±10000.00.
std::optional<std::int32_t> parseHundredths(std::string_view text);

// The sensor's settings. An offset that is not such a number throws a
// ConvertError naming its key; the other settings are read all the same
// and can be had from `settingsWithoutOffsets`.
SensorSettings sensorSettings(const SettingsList& settings, std::string_view name);
SensorSettings settingsWithoutOffsets(const SettingsList& settings, std::string_view name);

}  // namespace nembra
