// The 8-channel output module 0207:2010: one output report switches all
// eight outputs at once.
#pragma once

#include <cstdint>
#include <vector>

namespace nembra {

// The output report that sets the outputs: report ID 0, then the mask with
// bit i set for output i on.
std::vector<std::uint8_t> encodeVarkelOutputs(std::uint8_t mask);

}  // namespace nembra
