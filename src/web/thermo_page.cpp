/*
 * Builds the thermometer page and reads the unit choice back from its form. The page is joined
 * from fixed Windows-1251 pieces, with the sensor status, temperature, forecast and time between
 * them. A Refresh meta tag reloads it every five seconds, and its radio buttons named "mode" carry
 * the values 1 and 2 that applyUnitChoice looks for.
 */
#include "web/thermo_page.h"

#include <charconv>

#include "core/cp1251.h"
#include "http/answer.h"

namespace nembra {

namespace {

constexpr std::string_view pageStart =
    "<html><head><title>USB-термометр | Украина, г.Вербовск, ольхи (р-н маг.Вереск)</title><STYLE TYPE=\"text/css\"><!--BODY {background-color: black; font-family: Verdana; color: white; font-size: 9px} --> </STYLE><style>a{color:#668791;text-decoration: none; font:10px verdana} a:hover {color:lime}</style><meta http-equiv=\"Content-Type\" content=\"text/html; Charset=windows-1251\"><META HTTP-EQUIV=\"Refresh\" CONTENT=\"5;URL=\"><script type=\"text/javascript\">function toggleview(itm) {var itmx = document.getElementById(itm);if (itmx.style.display == \"none\"){itmx.style.display = \"block\";} else {itmx.style.display = \"none\";}}</script></head><body><b>Показания термометра USB</b><br>"_cp;
constexpr std::string_view temperatureStart = "<h1>"_cp;
constexpr std::string_view temperatureEnd = "°</h1>"_cp;
// The forecast is a clickable bold element whose toggleview call, defined in pageStart, shows or
// hides the explanation div 'q1'.
constexpr std::string_view forecastStart = "<b href=\"#\" onclick=\"toggleview('q1')\">"_cp;
constexpr std::string_view forecastEnd = "</b>"_cp;
constexpr std::string_view forecastExplanation =
    "<div id='q1' style=\"display:none\"><hr width=145 align=left><table border=0 width=145><tr><td><font size=1>Методика основана на эмпирических таблицах профессора Броунова. Измерение производится в 13 и 21 час дня.</font></td></tr></table></div>"_cp;
constexpr std::string_view formStart = "<hr width=145 align=left><FORM ACTION=\"\">"_cp;
// The two form variants differ only in which button carries "checked".
constexpr std::string_view celsiusChecked =
    "<input type=\"radio\" name=\"mode\" value=\"1\" checked> цельсия<br>"
    "<input type=\"radio\" name=\"mode\" value=\"2\"> фаренгейта"_cp;
constexpr std::string_view fahrenheitChecked =
    "<input type=\"radio\" name=\"mode\" value=\"1\"> цельсия<br>"
    "<input type=\"radio\" name=\"mode\" value=\"2\" checked> фаренгейта"_cp;
constexpr std::string_view formEnd = "<P><INPUT TYPE=SUBMIT VALUE=\"применить настройки\"></FORM><p>"_cp;
constexpr std::string_view footer = "<br><a href=\"/\">обновить</a></p>"_cp;
constexpr std::string_view pageEnd = "</body></html>"_cp;

}  // namespace

void applyUnitChoice(std::string_view request, bool& fahrenheitMode) {
    if (request.find("mode=1") != std::string_view::npos) fahrenheitMode = false;
    // This test runs after the one for "mode=1", so a request that holds both ends in Fahrenheit.
    if (request.find("mode=2") != std::string_view::npos) fahrenheitMode = true;
}

std::string temperatureText(std::int32_t celsius, bool fahrenheitMode) {
    char buf[32];
    // For -5 °C: -5 × 1.8 + 32 = 23.0, written as "23.0" in fixed form. Both forms fit the 32
    // bytes: an int32 needs at most 11 characters, and its Fahrenheit value at most about 13.
    const auto result = fahrenheitMode
                            ? std::to_chars(buf, buf + sizeof buf, celsius * 1.8 + 32, std::chars_format::fixed, 1)
                            : std::to_chars(buf, buf + sizeof buf, celsius);
    // result.ptr marks the end of the written characters.
    return std::string(buf, result.ptr);
}

std::string thermoPageText(const ThermoPageData& data) {
    // Kept in a named string because the piece list below holds a view into it.
    const std::string temperature = temperatureText(data.curTemp, data.fahrenheitMode);
    std::string page;
    page.reserve(2048);
    // The pieces go in this order: head, page start, sensor status, temperature in h1, forecast
    // and its explanation, unit form, time of day, then the footer with its reload link.
    for (std::string_view piece :
         {responseHead, pageStart, data.sensorStatus, temperatureStart, std::string_view(temperature), temperatureEnd,
          forecastStart, data.forecast, forecastEnd, forecastExplanation, formStart,
          data.fahrenheitMode ? fahrenheitChecked : celsiusChecked, formEnd, data.timeOfDay, footer, pageEnd})
        page.append(piece);
    return page;
}

}  // namespace nembra
