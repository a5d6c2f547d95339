#include <gtest/gtest.h>

#include <cmath>

#include "weather/frost_skill.h"

using namespace nembra;

namespace {

// Nights on the line minimum = T − 5, one a day from the 1st of December;
// their dew points vary apart from T (a fit cannot tell collinear terms apart).
std::vector<FrostNight> nightsOnALine(const std::vector<double>& evenings, bool dewPoint) {
    std::vector<FrostNight> nights;
    int day = 20261201;
    for (double t : evenings) {
        const double td = t - 4 + (day % 3);
        nights.push_back({t, dewPoint ? std::optional(td) : std::nullopt, t - 5, day++});
    }
    return nights;
}

// Minimums −5 −4 −3 −2 −1 2 | 7 8 9 10 11 13 15 17: six frosts at 2 °C.
const std::vector<double> kEvenings = {0, 1, 2, 3, 4, 7, 12, 13, 14, 15, 16, 18, 20, 22};

// The table's 21:00 verdicts of four of those nights: frost on −5 and on
// 2 (the limit itself), frost on 7, none on 8.
const std::map<int, bool> kTable = {{20261201, true}, {20261206, true}, {20261207, true}, {20261208, false}};

}  // namespace

TEST(FrostSkill, BothMethodsAreJudgedOnTheSameEvent) {
    struct Case {
        const char* what;
        std::vector<FrostNight> nights;
        std::int32_t limitCenti;
        ForecastScore fit, table;
    };
    auto outlier = nightsOnALine(kEvenings, false);
    outlier.push_back({8, std::nullopt, -2, 20261215});  // the line says 3: a frost the others cannot foresee
    auto someWithoutDewPoint = nightsOnALine(kEvenings, true);
    for (double t : {5.0, 6.0, 9.0}) someWithoutDewPoint.push_back({t, std::nullopt, -10, 20261201});
    const Case cases[] = {
        // −5 hit, 2 hit (at the limit is frost), 7 miss, 8 hit.
        {"a limit of 2 °C", nightsOnALine(kEvenings, false), 200, {14, 14}, {4, 3}},
        // Now 2 is no frost: the table's frost there is a miss.
        {"a limit of −3 °C", nightsOnALine(kEvenings, false), -300, {14, 14}, {4, 2}},
        {"a night off the line", outlier, 200, {15, 14}, {4, 3}},
        // The fit uses the dew point: the nights without one are no nights of
        // it, though one of them shares a day with a table verdict.
        {"nights without the dew point", someWithoutDewPoint, 200, {14, 14}, {4, 3}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const auto skill = frostSkillOf(k.nights, kTable, k.limitCenti);
        ASSERT_TRUE(skill);
        EXPECT_EQ(skill->fitScore, k.fit);
        EXPECT_EQ(skill->tableScore, k.table);
    }
}

// In-sample the outlier drags the line towards itself and hides part of its
// error; fitted on the others it is predicted from the line alone: 5 °C off.
TEST(FrostSkill, LeaveOneOutErrorIsNotTheInSampleError) {
    auto nights = nightsOnALine(kEvenings, false);
    nights.push_back({8, std::nullopt, -2, 20261215});
    const auto skill = frostSkillOf(nights, {}, 200);
    ASSERT_TRUE(skill);
    EXPECT_EQ(skill->fit.nights, 15u);
    EXPECT_GT(skill->leaveOneOutRmse, skill->fit.rmse + 0.1);
    EXPECT_GE(skill->leaveOneOutRmse, 5 / std::sqrt(15.0));
    const auto predictions = leaveOneOutPredictions(nights, skill->fit);
    ASSERT_TRUE(predictions.back());
    EXPECT_NEAR(*predictions.back(), 3.0, 1e-9);
    EXPECT_NE(skill->fit.predict(8, std::nullopt), *predictions.back());

    // On the line itself, the two agree: nothing to hide.
    const auto exact = frostSkillOf(nightsOnALine(kEvenings, true), {}, 200);
    ASSERT_TRUE(exact);
    EXPECT_TRUE(exact->fit.usesDewPoint);
    EXPECT_NEAR(exact->leaveOneOutRmse, 0, 1e-9);
}

TEST(FrostSkill, NoneBeforeTheNightsGiveAFit) {
    const std::vector<double> thirteen(kEvenings.begin(), kEvenings.begin() + 13);
    EXPECT_FALSE(frostSkillOf(nightsOnALine(thirteen, false), kTable, 200));
}
