/*
 * Builds the one output report for all outputs: mask 0x05 gives 00 05.
 */
#include "devices/relays/varkel/varkel_module.h"

namespace nembra {

std::vector<std::uint8_t> encodeVarkelOutputs(std::uint8_t mask) { return {0x00, mask}; }

}  // namespace nembra
