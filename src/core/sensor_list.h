// Every thermometer the station knows, as every part of it shows them: the
// station's own one and those beside it (TEMPer sticks, 1-wire probes, hwmon
// sensors), each under its stable name with its calibration applied and its
// dew point worked out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nembra {

struct SensorReading {
    std::string name;                           // stable across reboots and replugs (see SensorSample)
    std::string label;                          // the setting Sensor_<name>_label, else the name; UTF-8
    bool present = false;                       // answering now; an absent sensor has no values
    bool shown = false;                         // gives the station's reading (one sensor at most)
    std::optional<std::int32_t> centiCelsius;   // hundredths of °C, offset applied
    std::optional<std::int32_t> centiPercent;   // relative humidity, hundredths of %, offset applied
    std::optional<std::int32_t> centiDewPoint;  // hundredths of °C, where there is humidity

    bool operator==(const SensorReading&) const = default;
};

// In the order the sensors were first found; a sensor switched off by its
// setting is not in it.
using SensorList = std::vector<SensorReading>;

// The sensor that gives the station's reading, if any.
inline const SensorReading* shownSensor(const SensorList& sensors) {
    for (const SensorReading& s : sensors)
        if (s.shown) return &s;
    return nullptr;
}

}  // namespace nembra
