/*
 * Encodes the checksum boards' switch report: relay 2 on gives 00 A0 02 01 A3, the sum cut to a
 * byte by its cast.
 */
#include "devices/relays/checksum_board/checksum_relay_board.h"

namespace nembra {

int checksumRelayCount(std::u16string_view) { return 8; }

std::vector<std::uint8_t> encodeChecksumRelaySwitch(int relay, bool on) {
    const auto n = static_cast<std::uint8_t>(relay);
    const std::uint8_t s = on ? 1 : 0;
    return {0x00, 0xA0, n, s, static_cast<std::uint8_t>(0xA0 + n + s)};
}

}  // namespace nembra
