// The relay boards 5131:2007 (no USB strings): A0 n s sum switches relay n
// on (s = 1) or off (s = 0), sum = A0 + n + s modulo 256. Their state comes
// as an input report after a query, which the station does not use: they are
// not read back.
#pragma once

#include "devices/relays/relay_protocol.h"

namespace nembra {

// The board tells no count: up to 8; a board ignores the relays it lacks.
int checksumRelayCount(std::u16string_view product);

// 00 (report ID), then A0 n s sum.
std::vector<std::uint8_t> encodeChecksumRelaySwitch(int relay, bool on);

}  // namespace nembra
