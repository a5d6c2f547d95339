// The thermometer 0000:0003: its input reports carry the temperature in
// kelvins.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nembra {

// The temperature in whole degrees Celsius that one input report carries:
// the data bytes after the report ID as an unsigned little-endian number
// (only the first four bytes count, missing ones are 0), taken as kelvins,
// minus a fixed correction of 2 degrees. Wraps in 32 bits like the device's
// own arithmetic: four 0xFF bytes give -276.
std::int32_t decodeKelvinReport(const std::uint8_t* data, std::size_t size);

}  // namespace nembra
