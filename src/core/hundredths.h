// Hundredths (of a degree, of a percent) as the station writes them for
// machines: MQTT payloads, /metrics, exports.
#pragma once

#include <cstdint>
#include <string>

namespace nembra {

// The shortest decimal: 2125 -> "21.25", 2150 -> "21.5", 2100 -> "21",
// -5 -> "-0.05", 0 -> "0".
std::string hundredthsText(std::int32_t hundredths);

}  // namespace nembra
