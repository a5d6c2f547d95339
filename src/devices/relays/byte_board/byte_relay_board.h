// The relay boards 0519:2018: one output byte switches one relay, F0+n on and
// 0n off. They cannot be read back, and every unit has the same serial
// number, so none can be named by the setting Outputs.
#pragma once

#include "devices/relays/relay_protocol.h"

namespace nembra {

// The board tells no count: up to 8; a board ignores the relays it lacks.
int byteRelayCount(std::u16string_view product);

// 00 (report ID), then F0+n or 0n.
std::vector<std::uint8_t> encodeByteRelaySwitch(int relay, bool on);

}  // namespace nembra
