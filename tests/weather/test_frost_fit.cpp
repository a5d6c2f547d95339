/*
 * Tests the least-squares fit of a night's minimum from the evening temperature and, when enough
 * nights have one, the evening dew point. Synthetic nights with known coefficients show that the
 * fit recovers them through noise and reports no error on an exact relation. They also show that
 * it refuses too few or indistinguishable nights. When the dew point is scarce or only tracks T,
 * the fit falls back to temperature alone.
 */
#include <gtest/gtest.h>

#include <random>

#include "weather/frost_fit.h"

using namespace nembra;

namespace {

// Nights whose minimum follows a·T + b·Td + c with normal noise of `sigma`.
std::vector<FrostNight> generatedNights(int count, double a, double b, double c, double sigma, bool dewPoint) {
    // A fixed seed makes every run's nights the same, and so keeps the tolerances below
    // repeatable.
    std::mt19937 random(20261217);
    std::uniform_real_distribution<double> evening(-5.0, 20.0), spread(1.0, 12.0);
    std::normal_distribution<double> noise(0.0, sigma);
    std::vector<FrostNight> nights;
    for (int i = 0; i < count; ++i) {
        const double t = evening(random);
        // The dew point lies 1 to 12 °C under the evening temperature, so it varies apart from T
        // and its weight can be told from T's.
        const double td = t - spread(random);
        nights.push_back({t, dewPoint ? std::optional(td) : std::nullopt, a * t + b * td + c + noise(random)});
    }
    return nights;
}

}  // namespace

TEST(FrostFit, RecoversKnownCoefficientsThroughNoise) {
    struct Case {
        const char* what;
        double a, b, c;
        bool dewPoint;
    };
    const Case cases[] = {
        {"T and Td", 0.55, 0.35, -2.5, true},
        {"T alone", 0.8, 0.0, -5.0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const auto fit = fitFrostNights(generatedNights(90, k.a, k.b, k.c, 0.6, k.dewPoint));
        ASSERT_TRUE(fit);
        EXPECT_EQ(fit->usesDewPoint, k.dewPoint);
        EXPECT_NEAR(fit->a, k.a, 0.06);
        EXPECT_NEAR(fit->b, k.b, 0.06);
        EXPECT_NEAR(fit->c, k.c, 0.5);
        EXPECT_NEAR(fit->rmse, 0.6, 0.15);  // the noise, as the fit's own error
        EXPECT_EQ(fit->nights, 90u);
    }
}

TEST(FrostFit, AnExactRelationHasNoError) {
    const auto fit = fitFrostNights(generatedNights(14, 1.0, 0.5, -3.0, 0.0, true));
    ASSERT_TRUE(fit);
    // Worked: 1.0·10 + 0.5·4 − 3 = 9, matched exactly because sigma is 0.
    EXPECT_NEAR(fit->predict(10, 4), 10 + 2 - 3, 1e-9);
    EXPECT_NEAR(fit->rmse, 0, 1e-9);
}

TEST(FrostFit, TooFewOrFlatNightsGiveNoFit) {
    // Thirteen nights give no fit, while the fourteen in the test above do.
    EXPECT_FALSE(fitFrostNights(generatedNights(13, 1, 0, 0, 0.5, false)));
    std::vector<FrostNight> flat(30, FrostNight{5.0, std::nullopt, 1.0});
    EXPECT_FALSE(fitFrostNights(flat));  // every evening alike: nothing tells T's weight
}

TEST(FrostFit, TheDewPointOnlyOnceEnoughNightsHaveIt) {
    auto nights = generatedNights(20, 0.8, 0.0, -5.0, 0.3, false);
    const auto humid = generatedNights(13, 0.5, 0.4, -2.0, 0.3, true);
    nights.insert(nights.end(), humid.begin(), humid.end());
    const auto fit = fitFrostNights(nights);
    ASSERT_TRUE(fit);
    EXPECT_FALSE(fit->usesDewPoint);  // 13 nights with humidity are too few
    EXPECT_EQ(fit->nights, 33u);
    // With the dew point left out of the fit, any dew point passed to predict is ignored.
    EXPECT_EQ(fit->predict(10, 100), fit->predict(10, std::nullopt));

    // A dew point always 3 °C under T adds nothing to T: T alone, not no fit.
    auto tracking = generatedNights(30, 0.8, 0.0, -5.0, 0.3, false);
    for (FrostNight& n : tracking) n.eveningDewPoint = n.evening - 3;
    const auto alone = fitFrostNights(tracking);
    ASSERT_TRUE(alone);
    EXPECT_FALSE(alone->usesDewPoint);
    EXPECT_EQ(alone->nights, 30u);
    EXPECT_NEAR(alone->a, 0.8, 0.06);
}
