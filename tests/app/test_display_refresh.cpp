// The display refresh's 13:00 and 21:00 captures on a clock set by hand, and
// the forecast they give on the thermometer page.
#include <gtest/gtest.h>

#include "app/display_refresh.h"
#include "core/station_state.h"
#include "support/manual_clock.h"
#include "support/temp_folder.h"
#include "weather/forecast.h"
#include "web/thermo_responder.h"

using namespace nembra;

namespace {

struct Refresh {
    LocalTime at;
    std::int32_t reading;
    std::int32_t t13, t21;  // after the refresh
};

LocalTime at(int day, int hour, int minute, int second) { return {2026, 10, day, hour, minute, second, 0}; }

}  // namespace

TEST(DisplayRefresh, TheLastRefreshOfTheMinuteOfThirteenAndTwentyOneCounts) {
    test::TempFolder folder("nembra-refresh");
    test::ManualClock clock;
    StationState state(AppPaths::inFolder(folder.path()), clock);
    const Refresh refreshes[] = {
        {at(1, 12, 59, 59), 3, 0, 0},  // a second early
        {at(1, 13, 0, 0), 4, 4, 0},    // the minute starts
        {at(1, 13, 0, 59), 5, 5, 0},   // the last refresh before 13:01 wins
        {at(1, 13, 1, 0), 6, 5, 0},    // too late
        {at(1, 21, 0, 30), -1, 5, -1}, {at(1, 21, 1, 0), -9, 5, -1},
        {at(2, 0, 0, 0), -3, 5, -1},   // midnight keeps yesterday's captures
        {at(2, 13, 0, 10), 8, 8, -1},  // the next day's 13:00 replaces its own only
    };
    for (const Refresh& r : refreshes) {
        clock.set(r.at);
        state.curTemp = r.reading;
        const IconTexts icon = refreshReadings(state);
        EXPECT_EQ(icon.text, std::to_string(r.reading) + "\xB0");
        EXPECT_EQ(state.t13, r.t13) << r.at.hour << ":" << r.at.minute << ":" << r.at.second;
        EXPECT_EQ(state.t21, r.t21) << r.at.hour << ":" << r.at.minute << ":" << r.at.second;
    }
}

TEST(DisplayRefresh, CapturedReadingsGiveTheForecastOnThePage) {
    test::TempFolder folder("nembra-refresh");
    test::ManualClock clock;
    StationState state(AppPaths::inFolder(folder.path()), clock);
    ThermoResponder thermo(state);
    auto pageHas = [&](std::string_view text) {
        return thermo.thermoPage("GET / HTTP/1.0\r\n\r\n")->find(text) != std::string::npos;
    };
    clock.set(at(5, 13, 0, 40));
    state.curTemp = 12;
    refreshReadings(state);
    clock.set(at(5, 21, 0, 40));
    state.curTemp = 1;
    refreshReadings(state);
    ASSERT_NE(frostForecast(12, 1), frostForecast(0, 0));
    EXPECT_TRUE(pageHas(frostForecast(12, 1)));
    EXPECT_TRUE(pageHas("21:00:40")) << "the page's time comes from the same clock";
}

// The tip the tick hands to the tray: as it always was with one sensor, with
// the other sensors' lines under it with several.
TEST(DisplayRefresh, TheTipListsTheOtherSensorsOnlyWhenThereAreSeveral) {
    test::TempFolder folder("nembra-refresh");
    test::ManualClock clock;
    StationState state(AppPaths::inFolder(folder.path()), clock);
    clock.set(at(3, 10, 0, 0));
    state.curTemp = -5;
    const std::string tip =
        "\xD2\xE5\xEC\xEF\xE5\xF0\xE0\xF2\xF3\xF0\xE0 \xE4\xE0\xF2\xF7\xE8\xEA\xE0 = -5 \xB0"
        "C";
    SensorList sensors = {{"hid-0000-0003-A1", "hid-0000-0003-A1", true, true, -510, std::nullopt, std::nullopt}};
    EXPECT_EQ(refreshReadings(state).hint, tip);
    EXPECT_EQ(refreshReadings(state, sensors).hint, tip);
    sensors.push_back({"temper-1-t1-internal", "Shed", true, false, 1234, 5678, 420});
    const IconTexts icon = refreshReadings(state, sensors);
    EXPECT_EQ(icon.hint, tip +
                             "\nShed: 12.3 \xB0"
                             "C, 57 %");
    EXPECT_EQ(icon.text, "-5\xB0");
}
