// Thermometers beside the station's own (TEMPer sticks, 1-wire probes, hwmon
// sensors): each reading as a sample under the sensor's stable name, handed
// to a sink from whatever thread polls the sensor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nembra {

struct SensorSample {
    // Stable across reboots and replugs, fit for settings keys: letters,
    // digits, '-', '_' and '.' only ("w1-28-0316a279d6ff", "temper-1-1.2-internal").
    std::string name;
    std::optional<std::int32_t> centiCelsius;  // hundredths of °C
    std::optional<std::int32_t> centiPercent;  // relative humidity, hundredths of %

    bool operator==(const SensorSample&) const = default;
};

// The characters a sensor's name is made of.
constexpr bool isSensorNameChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' ||
           c == '.';
}

// `text` with every character that cannot be in a name made '_'.
inline std::string safeNamePart(std::string_view text) {
    std::string safe(text);
    for (char& c : safe)
        if (!isSensorNameChar(c)) c = '_';
    return safe;
}

// Where the sensor sources hand their samples. Any thread; calls from one
// source come one at a time.
class SensorSink {
public:
    virtual ~SensorSink() = default;
    virtual void onSample(const SensorSample& sample) = 0;
    // The sensor stopped answering or went; `name` as in its samples.
    virtual void onSensorLost(const std::string& name) = 0;
};

// The whole degrees the station's texts show for a reading in hundredths:
// rounded to the nearest degree, halves away from zero (-2.5 °C is -3 °C).
constexpr std::int32_t wholeDegrees(std::int32_t centiCelsius) {
    return centiCelsius >= 0 ? (centiCelsius + 50) / 100 : -((-centiCelsius + 50) / 100);
}

// Whole degrees as hundredths, held within what a sample can carry (a
// glitching thermometer reports numbers near the 32-bit limits).
constexpr std::int32_t centiFromWhole(std::int32_t celsius) {
    constexpr std::int32_t kLimit = 21474836;
    return (celsius > kLimit ? kLimit : celsius < -kLimit ? -kLimit : celsius) * 100;
}

}  // namespace nembra
