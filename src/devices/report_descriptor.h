// What the station needs to know of a HID report descriptor.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nembra {

// True when the descriptor declares report IDs. Devices without them send
// their input reports without the ID byte on Linux hidraw, while the station
// expects every report to start with its ID (0 for such devices).
bool usesNumberedReports(const std::uint8_t* descriptor, std::size_t size);

}  // namespace nembra
