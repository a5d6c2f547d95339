// The text of a 1-wire thermometer's w1_slave file:
//   72 01 4b 46 7f ff 0e 10 57 : crc=57 YES
//   72 01 4b 46 7f ff 0e 10 57 t=23125
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nembra {

struct W1Reading {
    enum class Status {
        reading,   // centiCelsius holds the temperature
        rejected,  // this read is no reading (`problem` says why); the next may be
        gone       // an all-zero scratchpad: nothing answers on the bus
    };
    Status status = Status::rejected;
    std::int32_t centiCelsius = 0;
    std::string problem;
};

// Accepts only a CRC the kernel marked YES, never the power-up value
// 85.000 °C; m°C become hundredths, halves away from zero.
W1Reading parseW1Slave(std::string_view text);

}  // namespace nembra
