#include "core/hundredths.h"

#include <cstdlib>

namespace nembra {

std::string hundredthsText(std::int32_t hundredths) {
    // Widened to 64 bits first so the most negative int32 has a magnitude. Example: -5 gives "-0",
    // then fraction 5 adds ".0" and "5": "-0.05".
    const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(hundredths));
    std::string text = (hundredths < 0 ? "-" : "") + std::to_string(magnitude / 100);
    const auto fraction = static_cast<int>(magnitude % 100);
    if (fraction == 0) return text;
    text += '.';
    text += static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
    return text;
}

std::string tenthsText(std::int32_t hundredths) {
    // Adding 5 before dividing rounds halves away from zero: 2125 -> 2130 -> 213; -4 -> 9 -> 0,
    // which drops the sign.
    const std::int64_t magnitude = (std::llabs(static_cast<std::int64_t>(hundredths)) + 5) / 10;
    const bool negative = hundredths < 0 && magnitude != 0;
    return (negative ? "-" : "") + std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
}

}  // namespace nembra
