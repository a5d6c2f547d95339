// The whole degrees shown for a reading in hundredths.
#include <gtest/gtest.h>

#include "core/sensor_sample.h"

namespace nembra {
namespace {

TEST(WholeDegrees, NearestDegreeHalvesAwayFromZero) {
    const struct {
        std::int32_t centi, whole;
    } cases[] = {{0, 0},     {49, 0},    {50, 1},    {149, 1},   {150, 2},       {-49, 0},      {-50, -1},
                 {-250, -3}, {-251, -3}, {-249, -2}, {2137, 21}, {-12550, -126}, {99999, 1000}, {-99950, -1000}};
    for (const auto& c : cases) EXPECT_EQ(wholeDegrees(c.centi), c.whole) << c.centi;
}

}  // namespace
}  // namespace nembra
