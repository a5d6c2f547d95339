// The thermometer page: the unit choice taken from a request and the page
// bytes, response head included. Plain logic; the answering lives in
// thermo_responder.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nembra {

// Two case-sensitive tests over the whole request text: "mode=1" selects
// Celsius, then "mode=2" selects Fahrenheit; when neither occurs the mode
// stays as it was.
void applyUnitChoice(std::string_view request, bool& fahrenheitMode);

// Celsius as a whole number ("-5"), Fahrenheit with one decimal ("23.0"),
// always with "." as the separator.
std::string temperatureText(std::int32_t celsius, bool fahrenheitMode);

struct ThermoPageData {
    std::int32_t curTemp = 0;
    bool fahrenheitMode = false;
    std::string_view sensorStatus;  // Windows-1251
    std::string_view forecast;      // Windows-1251
    std::string_view timeOfDay;     // "hh:nn:ss"
};

// The whole answer: the response head and the page.
std::string thermoPageText(const ThermoPageData& data);

}  // namespace nembra
