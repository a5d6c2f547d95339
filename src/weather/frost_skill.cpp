/*
 * Scores the evening frost forecast on the stored nights. It fits all nights with fitFrostNights
 * and gets a leave-one-out prediction for each night. For every night the fit used, it compares
 * the fit's frost verdict and, where one is stored, the table's verdict with whether the night's
 * minimum reached the limit. All comparisons are in hundredths rounded by lround, so -0.004 °C
 * counts as 0 against a limit of 0.
 */
#include "weather/frost_skill.h"

#include <cmath>

namespace nembra {

namespace {

// As the warning decides: the prediction in hundredths against the limit.
bool predictsFrost(double celsius, std::int32_t limitCenti) { return std::lround(celsius * 100) <= limitCenti; }

// Rounds the same way as predictsFrost, so a prediction equal to the minimum always gets the same
// verdict as the night.
bool frostSeen(const FrostNight& night, std::int32_t limitCenti) {
    return std::lround(night.minimum * 100) <= limitCenti;
}

// A hit is any agreement, so a correct "no frost" counts like a correct frost.
void judge(ForecastScore& score, bool forecast, bool seen) {
    ++score.nights;
    if (forecast == seen) ++score.hits;
}

}  // namespace

std::optional<FrostSkill> frostSkillOf(const std::vector<FrostNight>& nights, const std::map<int, bool>& tableSaysFrost,
                                       std::int32_t limitCenti) {
    const auto fit = fitFrostNights(nights);
    if (!fit) return std::nullopt;
    FrostSkill skill{*fit, 0, {}, {}};
    const auto predictions = leaveOneOutPredictions(nights, *fit);
    double squares = 0;
    for (std::size_t i = 0; i < nights.size(); ++i) {
        const FrostNight& night = nights[i];
        if (fit->usesDewPoint && !night.eveningDewPoint) continue;  // not one of the fit's nights
        const bool seen = frostSeen(night, limitCenti);
        // A night without a leave-one-out prediction is left out of the fit's score and of the
        // squares, though the table below can still judge it.
        if (const auto& predicted = predictions[i]) {
            judge(skill.fitScore, predictsFrost(*predicted, limitCenti), seen);
            squares += (*predicted - night.minimum) * (*predicted - night.minimum);
        }
        if (const auto table = tableSaysFrost.find(night.day); table != tableSaysFrost.end())
            judge(skill.tableScore, table->second, seen);
    }
    // Only judged nights add to `squares`, so the divisor matches; errors of 1 and -3 give sqrt((1
    // + 9) / 2) ≈ 2.24. With no judged night the RMSE stays 0.
    if (skill.fitScore.nights > 0) skill.leaveOneOutRmse = std::sqrt(squares / skill.fitScore.nights);
    return skill;
}

}  // namespace nembra
