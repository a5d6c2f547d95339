/*
 * Turns a product string into a relay count, builds the switch feature report and decodes the
 * read-back feature report into the board id and the relay bits.
 */
#include "devices/relays/feature_board/feature_relay_board.h"

#include <cstdio>

namespace nembra {

int featureRelayCount(std::u16string_view product) {
    constexpr std::u16string_view prefix = u"USBRelay";
    // Only "USBRelay" plus exactly one character is parsed, so "USBRelay12" and "USBRelay0" both
    // give 8.
    if (product.size() != prefix.size() + 1 || product.substr(0, prefix.size()) != prefix) return 8;
    const char16_t digit = product.back();
    return digit >= u'1' && digit <= u'8' ? digit - u'0' : 8;
}

std::vector<std::uint8_t> encodeFeatureRelaySwitch(int relay, bool on) {
    std::vector<std::uint8_t> report(kFeatureRelayReportSize, 0x00);
    report[1] = on ? 0xFF : 0xFD;
    report[2] = static_cast<std::uint8_t>(relay);
    return report;
}

std::optional<RelayBoardState> decodeFeatureRelayState(const std::uint8_t* data, std::size_t size) {
    // Byte 7 holds the relays, so fewer than eight bytes cannot be read.
    if (size < 8) return std::nullopt;
    std::size_t idLength = 5;
    while (idLength > 0 && data[idLength - 1] == 0) --idLength;
    RelayBoardState state;
    for (std::size_t i = 0; i < idLength; ++i) {
        if (data[i] >= 0x20 && data[i] < 0x7F) {
            state.boardId += static_cast<char>(data[i]);
        } else {
            char escaped[8];
            // Byte 0x07 becomes the four characters \x07; the eight-byte buffer holds them and the
            // NUL.
            std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(data[i]));
            state.boardId += escaped;
        }
    }
    state.relays = data[7];
    return state;
}

}  // namespace nembra
