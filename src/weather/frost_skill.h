// How well the evening frost forecast did on the stored nights: the fit
// judged leave-one-out (each night by a fit on the others, so a night never
// judges the fit it helped to make), and the table method of 13:00/21:00 on
// the same nights. Both against the event the morning report judges by: the
// night's lowest at or below the limit (Alert_frost_below). Plain.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "weather/frost_fit.h"

namespace nembra {

struct ForecastScore {
    int nights = 0;  // judged
    int hits = 0;    // the forecast and the night agreed

    bool operator==(const ForecastScore&) const = default;
};

struct FrostSkill {
    FrostFit fit;                // over all the nights: what the station predicts with
    double leaveOneOutRmse = 0;  // °C, over the nights judged leave-one-out
    ForecastScore fitScore;      // leave-one-out
    ForecastScore tableScore;    // the nights of the fit with a stored 21:00 forecast
};

// `tableSaysFrost`: the table's 21:00 verdict by the evening's local day
// (FrostNight::day), where one is stored. `limitCenti` in hundredths of °C.
// None before the nights give a fit.
std::optional<FrostSkill> frostSkillOf(const std::vector<FrostNight>& nights, const std::map<int, bool>& tableSaysFrost,
                                       std::int32_t limitCenti);

}  // namespace nembra
