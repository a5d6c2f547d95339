// Night-frost forecast from the 13:00 and 21:00 temperatures, after
// Brounov's empirical tables.
#pragma once

#include <cstdint>
#include <string_view>

namespace nembra {

// The forecast's six levels, in order of a growing chance of frost.
enum class FrostLevel : int {
    none = 0,  // "no frost"
    unlikely = 1,
    probable = 2,
    possible = 3,
    veryProbable = 4,
    certain = 5,  // "frost will come"
};

FrostLevel frostLevel(std::int32_t t13, std::int32_t t21);

// The level's text as the station shows it, in Windows-1251.
std::string_view frostLevelText(FrostLevel level);

// "Frost probable" and above count as a forecast of frost.
inline bool forecastsFrost(FrostLevel level) { return level >= FrostLevel::probable; }

// The text of frostLevel(t13, t21), in Windows-1251.
inline std::string_view frostForecast(std::int32_t t13, std::int32_t t21) {
    return frostLevelText(frostLevel(t13, t21));
}

}  // namespace nembra
