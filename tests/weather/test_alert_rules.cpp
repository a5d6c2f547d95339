#include <gtest/gtest.h>

#include "weather/alert_rules.h"

using namespace nembra;

namespace {
LocalTime at(int day, int hour, int minute) { return {2026, 10, day, hour, minute, 0, 0}; }
}  // namespace

TEST(AlertRules, TimesOfDay) {
    const std::pair<std::string_view, std::optional<int>> cases[] = {
        {"18:00", 1080}, {"8:05", 485}, {"00:00", 0}, {"23:59", 1439}, {"24:00", {}},  {"12:60", {}},
        {"1800", {}},    {"18:0", {}},  {"", {}},     {" 8:00", {}},   {"123:00", {}}, {"-1:00", {}},
    };
    for (const auto& [text, minute] : cases) EXPECT_EQ(minuteOfDay(text), minute) << "'" << text << "'";
}

// Due once a date, across midnight, a clock set back, and a late start.
TEST(AlertRules, ADailyMomentIsDueOnceADate) {
    DailyMoment moment(18 * 60);
    EXPECT_FALSE(moment.due(at(24, 17, 59)));
    EXPECT_TRUE(moment.due(at(24, 18, 0)));
    EXPECT_FALSE(moment.due(at(24, 18, 1)));
    EXPECT_FALSE(moment.due(at(24, 17, 30)));  // the clock set back an hour
    EXPECT_FALSE(moment.due(at(24, 18, 0)));
    EXPECT_TRUE(moment.due(at(25, 18, 20)));  // the first look of the next day, a little late
    EXPECT_FALSE(moment.due(at(26, 23, 0)));  // started long after: that evening's moment has gone

    DailyMoment midnight(0);
    EXPECT_TRUE(midnight.due(at(24, 0, 0)));
    EXPECT_FALSE(midnight.due(at(24, 2, 59)));
    EXPECT_TRUE(midnight.due(at(25, 0, 1)));
}

TEST(AlertRules, AReadingDitheringAtALimitAlertsOnce) {
    ThresholdWatch watch(3000, -500);  // above 30 °C, below -5 °C, 0.5 °C hysteresis
    using C = ThresholdWatch::Crossing;
    const std::pair<std::int32_t, std::optional<C>> steps[] = {
        {2900, {}},       {3001, C::above}, {2990, {}},       {3010, {}}, {2951, {}}, {3020, {}}, {2950, {}},
        {3001, C::above}, {0, {}},          {-501, C::below}, {-499, {}}, {-600, {}}, {-450, {}}, {-501, C::below},
    };
    for (const auto& [value, expected] : steps) EXPECT_EQ(watch.sample(value), expected) << value;
}

TEST(AlertRules, OneAlertOfAKindInAnInterval) {
    AlertRateLimit limit(3600);
    EXPECT_TRUE(limit.allow("above", 1000));
    EXPECT_FALSE(limit.allow("above", 4599));
    EXPECT_TRUE(limit.allow("below", 4599));  // another kind
    EXPECT_TRUE(limit.allow("above", 4600));
    EXPECT_TRUE(limit.allow("above", 100));  // the clock went back: the limit does not hold the kind for ever
}
