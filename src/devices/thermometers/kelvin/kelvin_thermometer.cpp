/*
 * Reads up to four little-endian bytes as kelvins and takes off 275: bytes 2C 01 are 300 K, so 25.
 */
#include "devices/thermometers/kelvin/kelvin_thermometer.h"

namespace nembra {

std::int32_t decodeKelvinReport(const std::uint8_t* data, std::size_t size) {
    std::uint32_t raw = 0;
    for (std::size_t i = 0; i < size && i < 4; ++i) raw |= std::uint32_t(data[i]) << (8 * i);
    return static_cast<std::int32_t>(raw - 273u - 2u);
}

}  // namespace nembra
