// The three temperatures every text of the station is made from.
#pragma once

#include <cstdint>

namespace nembra {

struct Readings {
    std::int32_t curTemp = 0;  // the thermometer's last reading, whole °C
    std::int32_t t13 = 0;      // captured at the last refresh of 13:00
    std::int32_t t21 = 0;      // captured at the last refresh of 21:00
};

}  // namespace nembra
