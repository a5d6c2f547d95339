// Which capture a refresh stores: only the minutes 13:00 and 21:00 count.
#include <gtest/gtest.h>

#include "weather/captures.h"

using namespace nembra;

// Each case gives a local time on one date and the capture it should select. Seconds within the
// minute do not matter, and the minute after either hour selects none.
TEST(Captures, OnlyTheMinutesOfThirteenAndTwentyOne) {
    struct Case {
        int hour, minute, second;
        std::optional<DailyCapture> due;
    };
    const Case cases[] = {
        {12, 59, 59, std::nullopt}, {13, 0, 0, DailyCapture::t13}, {13, 0, 59, DailyCapture::t13},
        {13, 1, 0, std::nullopt},   {20, 59, 59, std::nullopt},    {21, 0, 30, DailyCapture::t21},
        {21, 1, 0, std::nullopt},   {1, 0, 0, std::nullopt},       {0, 0, 0, std::nullopt},
        {9, 0, 0, std::nullopt},    {14, 0, 0, std::nullopt},      {22, 0, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(captureDueAt({2026, 10, 1, c.hour, c.minute, c.second, 0}), c.due)
            << c.hour << ":" << c.minute << ":" << c.second;
    // captureHour maps each capture back to the hour whose minute selects it.
    EXPECT_EQ(captureHour(DailyCapture::t13), 13);
    EXPECT_EQ(captureHour(DailyCapture::t21), 21);
}
