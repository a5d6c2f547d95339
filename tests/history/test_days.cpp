// The day rules: the 13:00 and 21:00 captures, the night after a day, and
// the forecast checked against it.
#include <gtest/gtest.h>

#include "core/cp1251.h"
#include "history/days.h"
#include "history/utc_clock.h"
#include "weather/forecast.h"

namespace nembra {
namespace {

class DaysTest : public ::testing::Test {
protected:
    void SetUp() override { test::useKyivTime(); }
};

// Builds a local time in the test's month, on the 30th unless another day is given.
LocalTime at(int hour, int minute, int second, int day = 30) { return {2024, 3, day, hour, minute, second, 0}; }

TEST_F(DaysTest, CapturesFollowTheMinuteTheStationOverwritesItsValueIn) {
    CaptureTracker tracker;
    const Date day{2024, 3, 30};
    struct Step {
        LocalTime now;
        Readings readings;
        std::optional<Capture> expected;
    } steps[] = {
        {at(12, 59, 59), {5, 0, 0}, std::nullopt},
        {at(13, 0, 0), {6, 6, 0}, Capture{day, 13, 6, 0}},
        {at(13, 0, 59), {7, 7, 0}, Capture{day, 13, 7, 0}},
        // The first refresh after the minute: the station's final value, once.
        {at(13, 1, 0), {8, 7, 0}, Capture{day, 13, 7, 0}},
        {at(13, 1, 1), {8, 7, 0}, std::nullopt},
        {at(21, 0, 30), {-1, 7, -1}, Capture{day, 21, -1, 7}},
        // A refresh of the next day after 21:00 still closes the evening before.
        {at(0, 0, 5, 31), {-2, 7, -1}, Capture{day, 21, -1, 7}},
        {at(0, 0, 6, 31), {-2, 7, -1}, std::nullopt},
    };
    // Once a capture minute has passed, the value comes from the station's stored reading, not the
    // current one. At 13:01:00 it is 7 while the current reading is 8; at midnight the 21:00 value
    // is -1 while the current reading is -2. Each is given once, and the next refresh gives
    // nothing.
    for (const Step& step : steps)
        EXPECT_EQ(tracker.onRefresh(step.now, step.readings), step.expected)
            << step.now.hour << ":" << step.now.minute << ":" << step.now.second;
}

TEST_F(DaysTest, ForecastLevelsFollowTheStationsTextsAndFrostStartsAtProbable) {
    const std::string_view texts[] = {"заморозков не будет..."_cp,       "заморозки маловероятны..."_cp,
                                      "заморозки вероятны..."_cp,        "заморозки возможны..."_cp,
                                      "заморозки весьма вероятны..."_cp, "заморозки будут..."_cp};
    // For every pair of 13:00 and 21:00 temperatures from -10 to 25, the level's index into texts
    // must pick exactly the station's own frost text for that pair.
    for (std::int32_t t13 = -10; t13 <= 25; ++t13)
        for (std::int32_t t21 = -10; t21 <= 25; ++t21) {
            DayRow row;
            row.forecastT13 = t13;
            row.t21 = t21;
            const std::optional<FrostLevel> level = forecastLevelOf(row);
            ASSERT_TRUE(level);
            ASSERT_EQ(texts[static_cast<int>(*level)], frostForecast(t13, t21)) << t13 << " " << t21;
            // Frost counts as forecast from level probable upward, so the two lower levels mean no
            // frost.
            EXPECT_EQ(forecastsFrost(*level), *level >= FrostLevel::probable);
        }
}

TEST_F(DaysTest, TheNightRunsFrom21To9LocalAndHas11Or13HoursAroundAClockChange) {
    const auto hours = [](Date day) {
        // A night runs from 21:00 on its day to 09:00 on the next. With the spring change inside
        // it, it lasts 11 hours; with the autumn change, 13.
        const auto [first, end] = nightAfter(day);
        return (end - first) / 3600;
    };
    EXPECT_EQ(hours({2024, 3, 30}), 11);
    EXPECT_EQ(hours({2024, 10, 26}), 13);
    EXPECT_EQ(hours({2024, 6, 1}), 12);
    EXPECT_EQ(isoLocalTime(nightAfter({2024, 3, 30}).first), "2024-03-30T21:00:00+02:00");
    EXPECT_EQ(isoLocalTime(nightAfter({2024, 3, 30}).second), "2024-03-31T09:00:00+03:00");
}

// Builds a day row with the 21:00 temperature, the 13:00 forecast temperature and the night's low,
// and marks the night as over.
DayRow nightWith(std::optional<std::int32_t> t21, std::optional<std::int32_t> forecastT13,
                 std::optional<std::int32_t> nightLo) {
    DayRow row;
    row.t21 = t21;
    row.forecastT13 = forecastT13;
    row.nightLo = nightLo;
    row.nightOver = true;
    return row;
}

TEST_F(DaysTest, AHitIsForecastAndNightAgreeingAboutFrostBelowZero) {
    // 13:00 10°, 21:00 2°: "frost possible"; 20° and 15°: "no frost".
    const struct {
        DayRow row;
        Verdict verdict;
    } cases[] = {
        {nightWith(2, 10, -1), Verdict::hit},
        {nightWith(2, 10, 0), Verdict::miss},  // 0 °C is no frost
        {nightWith(15, 20, -3), Verdict::miss},
        {nightWith(15, 20, 4), Verdict::hit},
        {nightWith(15, 20, std::nullopt), Verdict::open},  // nothing measured that night
        {nightWith(std::nullopt, 20, 4), Verdict::open},   // no forecast at 21:00
        {nightWith(15, std::nullopt, 4), Verdict::open},
    };
    std::vector<DayRow> rows;
    for (const auto& c : cases) {
        EXPECT_EQ(verdictOf(c.row), c.verdict);
        rows.push_back(c.row);
    }
    // Only nights with a verdict count: four of the seven, two of them hits. Open nights count as
    // neither hits nor nights.
    const HitRate rate = hitRateOf(rows);
    EXPECT_EQ(rate.hits, 2);
    EXPECT_EQ(rate.nights, 4);
}

}  // namespace
}  // namespace nembra
