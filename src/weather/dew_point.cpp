/*
 * Computes the dew point in hundredths by the Magnus formula.
 */
#include "weather/dew_point.h"

#include <algorithm>
#include <cmath>

namespace nembra {

std::optional<std::int32_t> dewPointCenti(std::int32_t centiCelsius, std::int32_t centiPercent) {
    if (centiPercent <= 0) return std::nullopt;
    const double t = centiCelsius / 100.0;
    const double rh = std::min(centiPercent, 10000) / 100.0;
    const double gamma = std::log(rh / 100.0) + kMagnusA * t / (kMagnusB + t);
    const double dewPoint = kMagnusB * gamma / (kMagnusA - gamma);
    // For example, 2000 and 5000 (20 °C, 50 %) give γ ≈ 0.646 and Td ≈ 9.26 °C, returned as 926.
    return static_cast<std::int32_t>(std::lround(dewPoint * 100.0));
}

}  // namespace nembra
