/*
 * Checks the frost forecast built from the 13:00 and 21:00 temperatures: the level chosen for each
 * pair, its text, and which levels count as forecasting frost. The cases pin the band edges with
 * no change between the two readings, and extreme rises and falls up to the full int32 range,
 * where the thresholds cross and the later band wins.
 */
#include <gtest/gtest.h>

#include "core/cp1251.h"
#include "weather/forecast.h"

using namespace nembra;

namespace {
// The six texts, indexed by band number minus one, which is also the FrostLevel value.
constexpr std::string_view kBands[] = {
    "заморозков не будет..."_cp, "заморозки маловероятны..."_cp,    "заморозки вероятны..."_cp,
    "заморозки возможны..."_cp,  "заморозки весьма вероятны..."_cp, "заморозки будут..."_cp,
};
}

TEST(FrostForecast, WorkedExamplesAndEdges) {
    struct Case {
        int t13, t21, band;
    };
    const Case cases[] = {
        {20, 15, 1},
        {10, 5, 3},
        {11, 11, 2},
        {6, 14, 2},
        {9, 4, 4},
        {0, 0, 6},
        {0, 100, 1},
        {-100, 0, 6},
        // D = 0: the band edges of t21
        {12, 12, 1},
        {9, 9, 2},
        {8, 8, 3},
        {7, 7, 3},
        {6, 6, 4},
        {5, 5, 4},
        {4, 4, 5},
        {3, 3, 5},
        {2, 2, 6},
        // large rises: the thresholds cross and the later band wins
        {0, 80, 1},
        {-1000, 0, 6},
        {-111, 89, 3},
        {INT32_MIN, INT32_MAX, 1},
        {INT32_MAX, INT32_MIN, 6},
    };
    for (const auto& c : cases) {
        // Band numbers in the cases run from 1 to 6, so subtracting one gives both the enum value
        // and the index into kBands.
        EXPECT_EQ(frostLevel(c.t13, c.t21), static_cast<FrostLevel>(c.band - 1)) << c.t13 << " " << c.t21;
        EXPECT_EQ(frostForecast(c.t13, c.t21), kBands[c.band - 1]) << c.t13 << " " << c.t21;
    }
}

TEST(FrostForecast, EachLevelHasItsTextAndFrostStartsAtProbable) {
    for (int n = 0; n < 6; ++n) {
        const auto level = static_cast<FrostLevel>(n);
        EXPECT_EQ(frostLevelText(level), kBands[n]) << n;
        // Only levels from index 2 upward count as a frost forecast.
        EXPECT_EQ(forecastsFrost(level), n >= 2) << n;
    }
}
