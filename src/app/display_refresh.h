// The display refresh of the tick (every 1.1 s): the 13:00 and 21:00
// captures of the reading, and the icon's text and tip.
#pragma once

#include <string>

namespace nembra {

class StationState;

struct IconTexts {
    std::string text;  // "-5°", Windows-1251
    std::string hint;  // "Температура датчика = -5 °C"
};

// A refresh during the minute 13:00 (21:00) of the state's clock stores the
// reading as t13 (t21); later refreshes in the same minute overwrite it, so
// the last one before 13:01 (21:01) counts. Returns the icon texts of the
// reading.
IconTexts refreshReadings(StationState& state);

}  // namespace nembra
