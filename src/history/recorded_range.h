// The readings the history keeps, °C: a glitched report can decode to two
// billion degrees, and one such row would flatten a year of charts. The
// charts draw within the same range whatever a file holds.
#pragma once

#include <cstdint>

namespace nembra {

inline constexpr std::int32_t kLowestRecordedCelsius = -100;
inline constexpr std::int32_t kHighestRecordedCelsius = 150;

inline bool recordable(std::int32_t celsius) {
    return celsius >= kLowestRecordedCelsius && celsius <= kHighestRecordedCelsius;
}

}  // namespace nembra
