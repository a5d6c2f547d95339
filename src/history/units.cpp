/*
 * Turns whole or mean Celsius values into the page's text in °C or °F; every one-decimal figure
 * comes from std::to_chars in fixed form.
 */
#include "history/units.h"

#include <charconv>

namespace nembra {

namespace {

std::string oneDecimal(double value) {
    char text[32];
    // to_chars writes no terminator, so the string ends at the returned pointer.
    return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1).ptr);
}

}  // namespace

double inUnit(double celsius, Unit unit) { return unit == Unit::fahrenheit ? celsius * 1.8 + 32 : celsius; }

std::string temperatureValue(std::int32_t celsius, Unit unit) {
    // A whole Celsius reading stays whole, while in °F -5 becomes -5 * 1.8 + 32 = 23.0.
    return unit == Unit::fahrenheit ? oneDecimal(inUnit(celsius, unit)) : std::to_string(celsius);
}

std::string degrees(std::int32_t celsius, Unit unit) { return temperatureValue(celsius, unit) + "°"; }

std::string meanDegrees(double celsius, Unit unit) {
    std::string text = oneDecimal(inUnit(celsius, unit));
    // A mean such as -0.04 rounds to "-0.0", which is shown as "0.0".
    if (text == "-0.0") text = "0.0";
    return text + "°";
}

const char* unitSign(Unit unit) { return unit == Unit::fahrenheit ? "°F" : "°C"; }

}  // namespace nembra
