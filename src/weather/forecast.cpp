/*
 * Sorts the night's frost chance into six bands from the 13:00 and 21:00 temperatures, and gives
 * each band's Windows-1251 text.
 */
#include "weather/forecast.h"

#include "core/cp1251.h"

namespace nembra {

FrostLevel frostLevel(std::int32_t t13, std::int32_t t21) {
    // The difference is taken in 64 bits, so that extreme inputs cannot overflow 32 bits.
    const double d = static_cast<double>(static_cast<std::int64_t>(t21) - t13);
    const double t = t21;
    const double e1 = 3 * d / 8 + 11;
    const double e2 = 4.5 * d / 11 + 8.5;
    const double e3 = 4.5 * d / 11 + 6.5;
    const double e4 = 4.5 * d / 11 + 4.5;
    const double e5 = 4.5 * d / 11 + 2.5;

    // Every test that holds overrides the ones before it; for very large rises
    // the thresholds cross and the later band wins.
    FrostLevel level = FrostLevel::none;
    if (t > e1) level = FrostLevel::none;
    if (t <= e1 && t > e2) level = FrostLevel::unlikely;
    // Example: t13 10 and t21 5 give d = −5, e2 ≈ 6.45 and e3 ≈ 4.45, so the level is probable.
    if (t <= e2 && t > e3) level = FrostLevel::probable;
    if (t <= e3 && t > e4) level = FrostLevel::possible;
    if (t <= e4 && t > e5) level = FrostLevel::veryProbable;
    if (t <= e5) level = FrostLevel::certain;
    return level;
}

std::string_view frostLevelText(FrostLevel level) {
    switch (level) {
        case FrostLevel::none: return "заморозков не будет..."_cp;
        case FrostLevel::unlikely: return "заморозки маловероятны..."_cp;
        case FrostLevel::probable: return "заморозки вероятны..."_cp;
        case FrostLevel::possible: return "заморозки возможны..."_cp;
        case FrostLevel::veryProbable: return "заморозки весьма вероятны..."_cp;
        case FrostLevel::certain: return "заморозки будут..."_cp;
    }
    // Reached only for a value outside the enumerators, and gives an empty text.
    return {};
}

}  // namespace nembra
