// The lines the tray tip and the slide-in notice add for the sensors beside
// the shown one, in Windows-1251 like the rest of those texts. With one
// sensor or none they add nothing, so those texts stay as they always were.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/sensor_list.h"

namespace nembra {

// The desktop shell keeps the first 127 bytes of a tip (the old tray's
// limit, applied on both tray protocols); lines past it would be cut midway.
inline constexpr std::size_t kTrayTipBytes = 127;

// One line for each sensor but the shown one, in the list's order:
// "Теплица: 21.3 °C, 45 %" (tenths of a degree and whole percent, halves
// away from zero; the humidity only where the sensor has it),
// "Погреб: отсутствует" while it is absent, "CPU: нет данных" before its
// first reading. The label is converted from UTF-8, unknown characters as
// '?'. None unless the list holds more than one sensor.
std::vector<std::string> otherSensorLines(const SensorList& sensors);

// The slide-in notice has room for one line under its text (its size is
// fixed); a second line would be cut off at its edge.
inline constexpr std::size_t kNoticeSensorLines = 1;

// The notice's text with the lines of otherSensorLines() under it, as many
// as `room` allows; when some are left out, the last line kept says how
// many: "Теплица: 21.3 °C, 46 % (+2)".
std::string withSensorLines(std::string text, const SensorList& sensors, std::size_t room = kNoticeSensorLines);

// The tip with as many whole lines as fit in kTrayTipBytes, in order; when
// some are left out, a last line "…" says so.
std::string tipWithSensorLines(std::string tip, const SensorList& sensors);

}  // namespace nembra
