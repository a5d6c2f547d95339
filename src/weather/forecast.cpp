#include "weather/forecast.h"

#include "core/cp1251.h"

namespace nembra {

std::string_view frostForecast(std::int32_t t13, std::int32_t t21) {
    const double d = static_cast<double>(static_cast<std::int64_t>(t21) - t13);
    const double t = t21;
    const double e1 = 3 * d / 8 + 11;
    const double e2 = 4.5 * d / 11 + 8.5;
    const double e3 = 4.5 * d / 11 + 6.5;
    const double e4 = 4.5 * d / 11 + 4.5;
    const double e5 = 4.5 * d / 11 + 2.5;

    // Every test that holds overrides the ones before it; for very large rises
    // the thresholds cross and the later band wins.
    std::string_view result;
    if (t > e1) result = "заморозков не будет..."_cp;
    if (t <= e1 && t > e2) result = "заморозки маловероятны..."_cp;
    if (t <= e2 && t > e3) result = "заморозки вероятны..."_cp;
    if (t <= e3 && t > e4) result = "заморозки возможны..."_cp;
    if (t <= e4 && t > e5) result = "заморозки весьма вероятны..."_cp;
    if (t <= e5) result = "заморозки будут..."_cp;
    return result;
}

}  // namespace nembra
