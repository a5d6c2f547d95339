/*
 * Checks the thermometer page builder byte for byte: the whole HTTP answer in both units, the
 * temperature text alone, and how a request switches the unit flag. Expected text is written as
 * UTF-8 literals and turned into windows-1251 bytes by cp, the encoding the page's own meta tag
 * declares. expectedAnswer strings together the fixed page start, status, temperature, forecast
 * link, hidden explanation, unit radios and time, so any change in the builder's order or markup
 * fails the first test.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/cp1251.h"
#include "web/thermo_page.h"

using namespace nembra;

namespace {

// Literals with Cyrillic text must pass through here before comparing, since raw UTF-8 bytes would
// never equal the page's output.
std::string cp(std::string_view utf8) { return utf8ToCp1251(utf8); }

const std::string pageStart = cp(
    R"page(<html><head><title>USB-термометр | Украина, г.Вербовск, ольхи (р-н маг.Вереск)</title><STYLE TYPE="text/css"><!--BODY {background-color: black; font-family: Verdana; color: white; font-size: 9px} --> </STYLE><style>a{color:#668791;text-decoration: none; font:10px verdana} a:hover {color:lime}</style><meta http-equiv="Content-Type" content="text/html; Charset=windows-1251"><META HTTP-EQUIV="Refresh" CONTENT="5;URL="><script type="text/javascript">function toggleview(itm) {var itmx = document.getElementById(itm);if (itmx.style.display == "none"){itmx.style.display = "block";} else {itmx.style.display = "none";}}</script></head><body><b>Показания термометра USB</b><br>)page");
const std::string explanation = cp(
    R"page(<div id='q1' style="display:none"><hr width=145 align=left><table border=0 width=145><tr><td><font size=1>Методика основана на эмпирических таблицах профессора Броунова. Измерение производится в 13 и 21 час дня.</font></td></tr></table></div>)page");

// The whole answer as a browser receives it, written out piece by piece.
std::string expectedAnswer(std::string_view temperature, std::string_view radios) {
    // The time 09:05:07 is the timeOfDay that sample puts into every page.
    return "HTTP/1.0 200 OK\r\nServer: KALVORA\n\r\n" + pageStart + cp("датчик активен") + "<h1>" +
           std::string(temperature) + "\xB0</h1>" + R"x(<b href="#" onclick="toggleview('q1')">)x" +
           cp("заморозков не будет") + "</b>" + explanation + R"(<hr width=145 align=left><FORM ACTION="">)" +
           cp(radios) + cp(R"(<P><INPUT TYPE=SUBMIT VALUE="применить настройки"></FORM><p>)") + "09:05:07" +
           cp(R"(<br><a href="/">обновить</a></p>)") + "</body></html>";
}

// The two radio sets differ only in which input carries checked.
const std::string celsiusRadios =
    R"(<input type="radio" name="mode" value="1" checked> цельсия<br><input type="radio" name="mode" value="2"> фаренгейта)";
const std::string fahrenheitRadios =
    R"(<input type="radio" name="mode" value="1"> цельсия<br><input type="radio" name="mode" value="2" checked> фаренгейта)";

ThermoPageData sample(std::int32_t curTemp, bool fahrenheitMode, const std::string& status,
                      const std::string& forecast) {
    // Fields go in declaration order: temperature, unit flag, status, forecast, time.
    return {curTemp, fahrenheitMode, status, forecast, "09:05:07"};
}

}  // namespace

TEST(ThermoPage, WholeAnswerByteForByteInBothUnits) {
    const std::string status = cp("датчик активен"), forecast = cp("заморозков не будет");
    EXPECT_EQ(thermoPageText(sample(-5, false, status, forecast)), expectedAnswer("-5", celsiusRadios));
    // In Fahrenheit -5 °C becomes -5 × 9/5 + 32 = 23.0, written with one decimal.
    EXPECT_EQ(thermoPageText(sample(-5, true, status, forecast)), expectedAnswer("23.0", fahrenheitRadios));
}

TEST(ThermoPage, TemperatureTextInBothUnits) {
    struct Case {
        std::int32_t celsius;
        const char* asCelsius;
        const char* asFahrenheit;
    };
    // Celsius stays a bare integer while Fahrenheit always shows one decimal: 1 gives 1.8 + 32 =
    // 33.8, -18 gives -32.4 + 32 = -0.4, and -40 is the same in both.
    for (const Case& c : {Case{-5, "-5", "23.0"}, Case{0, "0", "32.0"}, Case{1, "1", "33.8"}, Case{-18, "-18", "-0.4"},
                          Case{37, "37", "98.6"}, Case{-40, "-40", "-40.0"}}) {
        EXPECT_EQ(temperatureText(c.celsius, false), c.asCelsius) << c.celsius;
        EXPECT_EQ(temperatureText(c.celsius, true), c.asFahrenheit) << c.celsius;
    }
}

TEST(ThermoPage, UnitChoiceSearchesTheWholeRequest) {
    struct Case {
        const char* request;
        bool before;
        bool after;
    };
    // Any "mode=2" anywhere in the request, body included, sets Fahrenheit even if "mode=1" also
    // appears; "mode=1" alone sets Celsius; with neither the flag keeps its value.
    const Case cases[] = {
        {"", false, false},
        {"", true, true},  // an empty request keeps the unit
        {"GET /?mode=2 HTTP/1.1\r\nHost: x\r\n\r\n", false, true},
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", true, true},  // no choice: the last one stays
        {"GET /?mode=1 HTTP/1.1\r\nHost: x\r\n\r\n", true, false},
        {"GET /?mode=1 HTTP/1.1\r\nReferer: http://x/?mode=2\r\n\r\n", false, true},  // both: Fahrenheit
        {"GET /?MODE=2 HTTP/1.1\r\n\r\n", false, false},                              // case-sensitive
        {"POST / HTTP/1.1\r\n\r\nmode=2", false, true},                               // a body counts too
    };
    for (const Case& c : cases) {
        bool fahrenheitMode = c.before;
        // The flag is updated in place, so its value before the call is what survives a request
        // without a choice.
        applyUnitChoice(c.request, fahrenheitMode);
        EXPECT_EQ(fahrenheitMode, c.after) << c.request;
    }
}
