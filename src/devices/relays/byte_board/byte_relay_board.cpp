/*
 * Encodes the byte boards' one-relay switch report: relay 3 on gives 00 F3, off gives 00 03.
 */
#include "devices/relays/byte_board/byte_relay_board.h"

namespace nembra {

int byteRelayCount(std::u16string_view) { return 8; }

std::vector<std::uint8_t> encodeByteRelaySwitch(int relay, bool on) {
    const auto n = static_cast<std::uint8_t>(relay);
    return {0x00, static_cast<std::uint8_t>(on ? 0xF0 + n : n)};
}

}  // namespace nembra
