// The current-data text of the notice, the text of the report file zpt.txt
// and the texts of the tray icon and the status post.
#pragma once

#include <cstdint>
#include <string>

#include "core/clock.h"
#include "core/readings.h"

namespace nembra {

// "%.d°": the temperature in decimal and the degree sign, "-5°".
std::string degreesText(std::int32_t celsius);

// The hint of the tray icon: "Температура датчика = -1 °C".
std::string trayHintText(std::int32_t celsius);

// The five lines of the slide-in notice, without a final line break.
std::string currentDataText(const Readings& r, const std::string& timeOfDay);

// The five lines of the report file, ending in CR LF.
std::string reportText(const std::string& firstLine, const Readings& r, const std::string& timeOfDay);

// The status post: "[14:12:11 09:05:03.250] г.Вербовск, ольхи -3°С".
std::string statusText(std::int32_t celsius, const LocalTime& date, const LocalTime& time);

}  // namespace nembra
