// The dew point from temperature and relative humidity, by the Magnus
// formula with the constants of Sonntag (1990) over water, which hold to
// about ±0.35 °C from -45 to 60 °C:
//   γ = ln(RH/100) + a·T/(b + T),   Td = b·γ/(a − γ)
#pragma once

#include <cstdint>
#include <optional>

namespace nembra {

inline constexpr double kMagnusA = 17.62;
inline constexpr double kMagnusB = 243.12;  // °C

// Hundredths of °C from hundredths of °C and of %; none for a humidity at
// or below 0 % (the logarithm has no value there). Humidity above 100 % is
// taken as 100 %.
std::optional<std::int32_t> dewPointCenti(std::int32_t centiCelsius, std::int32_t centiPercent);

}  // namespace nembra
