// The page's temperatures in °C or °F, rounded as the thermometer page
// rounds them: a whole reading in °C as a whole number, in °F with one
// decimal ("-5", "23.0").
#pragma once

#include <cstdint>
#include <string>

namespace nembra {

enum class Unit { celsius, fahrenheit };

double inUnit(double celsius, Unit unit);

// "-5" or "23.0".
std::string temperatureValue(std::int32_t celsius, Unit unit);

// "-5°" or "23.0°".
std::string degrees(std::int32_t celsius, Unit unit);

// A mean: one decimal in either unit, "-1.4°".
std::string meanDegrees(double celsius, Unit unit);

// "°C" or "°F".
const char* unitSign(Unit unit);

}  // namespace nembra
