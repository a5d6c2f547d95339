/*
 * Bit arithmetic shared by the relay boards, all on one byte with bit r-1 for relay r, and no
 * relay past 8.
 */
#include "devices/relays/relay_protocol.h"

namespace nembra {

std::uint8_t relayBoardMask(int relayCount) {
    return relayCount >= 8 ? 0xFF : static_cast<std::uint8_t>((1u << relayCount) - 1u);
}

std::vector<RelaySwitch> planRelaySwitches(std::optional<std::uint8_t> current, std::uint8_t wanted, int relayCount) {
    std::vector<RelaySwitch> switches;
    for (int relay = 1; relay <= relayCount && relay <= 8; ++relay) {
        const auto bit = static_cast<std::uint8_t>(1u << (relay - 1));
        const bool on = (wanted & bit) != 0;
        // Current 0x05, wanted 0x06, 3 relays: relay 1 off, relay 2 on, relay 3 untouched.
        if (!current || ((*current & bit) != 0) != on) switches.push_back({relay, on});
    }
    return switches;
}

std::string relayStateText(std::uint8_t relays, int relayCount) {
    std::string text;
    // Relays 0x05 on a 4-relay board give "1010".
    for (int relay = 1; relay <= relayCount && relay <= 8; ++relay) text += (relays >> (relay - 1)) & 1u ? '1' : '0';
    return text;
}

}  // namespace nembra
