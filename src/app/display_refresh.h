// The display refresh of the tick (every 1.1 s): the 13:00 and 21:00
// captures of the reading, and the icon's text and tip.
#pragma once

#include <string>

#include "core/sensor_list.h"

namespace nembra {

class StationState;

struct IconTexts {
    std::string text;  // "-5°", Windows-1251
    std::string hint;  // "Температура датчика = -5 °C", then a line for each other sensor
};

// Stores the reading as the capture due at the state's clock
// (weather/captures.h). Returns the icon texts of the reading; with more
// than one sensor, the tip has lines for the others (weather/sensor_lines.h).
IconTexts refreshReadings(StationState& state, const SensorList& sensors = {});

}  // namespace nembra
