// Hundredths (of a degree, of a percent) as the station writes them for
// machines: MQTT payloads, /metrics, exports.
#pragma once

#include <cstdint>
#include <string>

namespace nembra {

// The shortest decimal: 2125 -> "21.25", 2150 -> "21.5", 2100 -> "21",
// -5 -> "-0.05", 0 -> "0".
std::string hundredthsText(std::int32_t hundredths);

// Tenths for people, halves away from zero: 2125 -> "21.3", -35 -> "-0.4",
// -4 -> "0.0" (never "-0.0").
std::string tenthsText(std::int32_t hundredths);

}  // namespace nembra
