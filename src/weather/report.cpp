/*
 * Builds the Windows-1251 texts the station shows. The notice and the report file share
 * readingLines (location, current temperature, captured temperatures) and differ in their first
 * line, in the unit's spacing and in how the forecast closes. The tray hint and the status post
 * carry one temperature each. "\xB0" is the degree sign in Windows-1251.
 */
#include "weather/report.h"

#include "core/cp1251.h"
#include "weather/forecast.h"

namespace nembra {

namespace {

constexpr std::string_view kLocation = "Украина, г.Вербовск, ольхи (р-н маг.Вереск)"_cp;

// Carries no line break of its own; readingLines adds the one after it.
std::string captureLine(const Readings& r) {
    return "T13 = " + std::to_string(r.t13) + "C\xB0, T21 = " + std::to_string(r.t21) + "C\xB0";
}

// The location, the temperature line (its unit written as given) and the
// captured temperatures: the lines the notice and the report file share.
std::string readingLines(const Readings& r, const std::string& timeOfDay, std::string_view unit) {
    std::string text(kLocation);
    text += "\n";
    text += "температура за окном ["_cp;
    text += timeOfDay + "] = " + std::to_string(r.curTemp);
    // The unit ends in "\n", which puts the capture line on its own line.
    text += unit;
    text += captureLine(r) + "\n";
    return text;
}

}  // namespace

std::string degreesText(std::int32_t celsius) { return std::to_string(celsius) + "\xB0"; }

std::string trayHintText(std::int32_t celsius) {
    return std::string("Температура датчика = "_cp) + std::to_string(celsius) +
           " \xB0"
           "C";
}

std::string currentDataText(const Readings& r, const std::string& timeOfDay) {
    // The forecast goes in parentheses with nothing after it, so the notice has no final break.
    return "Kalvora\n" + readingLines(r, timeOfDay, "С°\n"_cp) + "(" + std::string(frostForecast(r.t13, r.t21)) + ")";
}

std::string reportText(const std::string& firstLine, const Readings& r, const std::string& timeOfDay) {
    // Here the forecast stands bare and only the last line ends in CR LF; the lines above end in a
    // bare LF.
    return firstLine + "\n" + readingLines(r, timeOfDay, " С°\n"_cp) + std::string(frostForecast(r.t13, r.t21)) +
           "\r\n";
}

std::string statusText(std::int32_t celsius, const LocalTime& date, const LocalTime& time) {
    return statusStamp(date, time) + std::string("г.Вербовск, ольхи "_cp) + std::to_string(celsius) +
           std::string("°С"_cp);
}

}  // namespace nembra
