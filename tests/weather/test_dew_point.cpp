#include <gtest/gtest.h>

#include "weather/dew_point.h"

using namespace nembra;

// Published dew point tables (over water, to a tenth of a degree); the Magnus
// formula is held to 0.2 °C of them.
TEST(DewPoint, AgreesWithPublishedTables) {
    struct Case {
        double celsius, percent, dewPoint;
    };
    const Case cases[] = {
        {20, 50, 9.3}, {30, 70, 23.9}, {25, 60, 16.7}, {10, 90, 8.4}, {0, 100, 0.0}, {-10, 80, -12.8}, {35, 20, 8.7},
    };
    for (const Case& c : cases) {
        const auto dewPoint = dewPointCenti(static_cast<int>(c.celsius * 100), static_cast<int>(c.percent * 100));
        ASSERT_TRUE(dewPoint) << c.celsius << " °C " << c.percent << " %";
        EXPECT_NEAR(*dewPoint / 100.0, c.dewPoint, 0.2) << c.celsius << " °C " << c.percent << " %";
    }
}

TEST(DewPoint, EdgesOfHumidity) {
    EXPECT_FALSE(dewPointCenti(2000, 0));
    EXPECT_FALSE(dewPointCenti(2000, -300));
    EXPECT_EQ(dewPointCenti(2000, 12000), dewPointCenti(2000, 10000));  // supersaturated readings count as 100 %
    EXPECT_EQ(*dewPointCenti(2345, 10000), 2345);
}
