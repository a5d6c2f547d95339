/*
 * Tests the weather alert engine through onRefresh and onSensors. Both take a time and a second,
 * increasing value and return the alerts due. Settings are parsed from CRLF lines, and the engine
 * reports problems with them through a line callback. The cases cover the evening frost warning
 * from the table and from a fitted model, the morning report that judges it, sensor limits with
 * their hourly repeat limit, lost sensors, and fallbacks for bad settings.
 */
#include <gtest/gtest.h>

#include "core/cp1251.h"
#include "weather/alert_engine.h"
#include "weather/forecast.h"

using namespace nembra;

namespace {

// The year and month are fixed; only the day and time of day vary, and the remaining fields are 0.
LocalTime at(int day, int hour, int minute) { return {2026, 10, day, hour, minute, 0, 0}; }

SensorReading sensor(const std::string& name, std::optional<std::int32_t> centi, bool shown = false,
                     std::optional<std::int32_t> dewPoint = std::nullopt) {
    return {name, "Label " + name, centi.has_value(), shown, centi, std::nullopt, dewPoint};
}

struct Fixture {
    // lines is declared before engine, so it already exists when the engine's callback first runs.
    explicit Fixture(const std::string& settings = {})
        : engine(SettingsList::parse(settings), [this](const std::string& line) { lines.push_back(line); }) {}

    std::vector<std::string> titles(const std::vector<Alert>& alerts) {
        std::vector<std::string> out;
        for (const Alert& a : alerts) out.push_back(a.title);
        return out;
    }
    std::vector<std::string> lines;
    AlertEngine engine;
};

using Titles = std::vector<std::string>;

}  // namespace

// Before enough nights, the table decides, with the current reading for the
// 21:00 capture at 18:00; the capture then updates the verdict.
TEST(AlertEngine, TheTableWarnsAtSixAndTheCaptureUpdatesIt) {
    Fixture f;
    const Readings evening{5, 10, 0};  // now 5 °C, 10 °C at 13:00
    // 17:59 is before the default 18:00 warning time, so nothing is sent yet.
    EXPECT_EQ(f.titles(f.engine.onRefresh(at(24, 17, 59), 0, evening)), Titles{});
    const auto warning = f.engine.onRefresh(at(24, 18, 0), 100, evening);
    ASSERT_EQ(f.titles(warning), Titles{"Frost tonight"});
    EXPECT_EQ(warning[0].message, "Now: 5.0 °C\nTable: " + cp1251ToUtf8(frostForecast(10, 5)));
    EXPECT_EQ(warning[0].kind, AlertKind::frost);
    EXPECT_TRUE(f.engine.outlook().frost);
    EXPECT_FALSE(f.engine.outlook().predictedCenti);
    // A second refresh on the same evening sends nothing again.
    EXPECT_EQ(f.titles(f.engine.onRefresh(at(24, 18, 1), 160, evening)), Titles{});  // once a day

    const Readings captured{15, 10, 15};  // a warm evening after all
    // After 21:00 the captured 15 °C overturns the verdict and sends a withdrawal.
    EXPECT_EQ(f.titles(f.engine.onRefresh(at(24, 21, 1), 200, captured)), Titles{"No frost tonight after all"});
    EXPECT_FALSE(f.engine.outlook().frost);
    const auto report = f.engine.onRefresh(at(25, 8, 0), 300, Readings{7, 10, 15});
    ASSERT_EQ(f.titles(report), Titles{"Morning report"});
    // The lowest of the 5, 15 and 7 °C readings is the evening's 5 °C.
    EXPECT_EQ(report[0].message, "Night's lowest: 5.0 °C\nNo warning, and none was needed.");
}

TEST(AlertEngine, TheFitPredictsTheMinimumAndTheMorningJudgesIt) {
    Fixture f("Alert_frost_time=17:30\r\nAlert_frost_below=1.5\r\n");
    f.engine.setFit(FrostFit{0.5, 0.5, -3.0, true, 1.2, 30});
    // A dew point of 80 is 0.8 °C, the second input of the fit below.
    f.engine.onSensors({sensor("w1-a", 630, true, 80)}, 0);
    // 0.5·6.3 + 0.5·0.8 − 3 = 0.55 °C, at or below 1.5 °C
    const auto warning = f.engine.onRefresh(at(24, 17, 30), 100, Readings{6, 12, 0});
    ASSERT_EQ(f.titles(warning), Titles{"Frost tonight"});
    // The 0.55 °C prediction is shown rounded to 0.6 °C.
    EXPECT_EQ(warning[0].message, "Predicted night minimum: 0.6 °C (± 1.2 °C over 30 nights)\nNow: 6.3 °C\nTable: " +
                                      cp1251ToUtf8(frostForecast(12, 6)));
    EXPECT_EQ(f.engine.outlook(), (FrostOutlook{55, 120, 150, true, 100}));

    f.engine.onSensors({sensor("w1-a", -40, true)}, 200);
    f.engine.onRefresh(at(25, 5, 0), 300, Readings{0, 12, 0});
    f.engine.onSensors({sensor("w1-a", 250, true)}, 400);
    // The night's -0.4 °C sensor reading is below the 1.5 °C limit, so the report calls the
    // warning right.
    const auto report = f.engine.onRefresh(at(25, 8, 0), 500, Readings{3, 12, 0});
    ASSERT_EQ(f.titles(report), Titles{"Morning report"});
    EXPECT_EQ(report[0].message, "Night's lowest: -0.4 °C\nThe frost warning was right.");
    // Valid settings produce no messages.
    EXPECT_TRUE(f.lines.empty());
}

TEST(AlertEngine, LimitsAndLostSensorsAlertOnceAnHourEach) {
    Fixture f("Alert_w1-a_above=30\r\nAlert_w1-a_below=-5\r\nAlert_w1-b_above=warm\r\n");
    EXPECT_EQ(f.lines, (std::vector<std::string>{}));  // read when the sensor is first listed
    EXPECT_EQ(f.titles(f.engine.onSensors({sensor("w1-a", 2900), sensor("w1-b", 100)}, 0)), Titles{});
    EXPECT_EQ(
        f.lines,
        (std::vector<std::string>{"Alert_w1-b_above: 'warm' is not a number of degrees; the limit is not watched"}));
    EXPECT_EQ(f.titles(f.engine.onSensors({sensor("w1-a", 3050)}, 10)), Titles{"Label w1-a above its limit"});
    EXPECT_EQ(f.titles(f.engine.onSensors({sensor("w1-a", 2900)}, 20)), Titles{});  // back inside by the hysteresis
    EXPECT_EQ(f.titles(f.engine.onSensors({sensor("w1-a", 3050)}, 30)), Titles{});  // within the hour
    // The lower limit keeps its own hour, so it alerts even though the upper one alerted just
    // before.
    EXPECT_EQ(f.titles(f.engine.onSensors({sensor("w1-a", -600)}, 40)), Titles{"Label w1-a below its limit"});
    // Losing the sensor and getting it back each alert once.
    EXPECT_EQ(f.titles(f.engine.onSensors({sensor("w1-a", std::nullopt)}, 50)), Titles{"Sensor lost: Label w1-a"});
    EXPECT_EQ(f.titles(f.engine.onSensors({sensor("w1-a", 100)}, 60)), Titles{"Sensor back: Label w1-a"});
    EXPECT_EQ(f.titles(f.engine.onSensors({sensor("w1-a", std::nullopt)}, 70)),
              Titles{});  // lost again within the hour
}

TEST(AlertEngine, BadTimesFallBackToTheirDefaults) {
    Fixture f("Alert_frost_time=25:00\r\nAlert_frost_below=cold\r\n");
    EXPECT_EQ(f.lines, (std::vector<std::string>{"Alert_frost_time: '25:00' is no time of day (hh:mm); 18:00 is used",
                                                 "Alert_frost_below: 'cold' is not a number of degrees; 2 is used"}));
    // With both defaults, 0 °C at 18:00 gives a warning.
    EXPECT_EQ(f.titles(f.engine.onRefresh(at(24, 18, 0), 0, Readings{0, 0, 0})), Titles{"Frost tonight"});
}
