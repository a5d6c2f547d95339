// The relay boards 16c0:05df with the product string "USBRelayN" (N relays,
// 1 to 8). A relay is switched by an 8-byte feature report, FF n on and FD n
// off; the same feature report read back holds the board's id in bytes 0-4
// (the board has no USB serial number) and the relays in byte 7.
#pragma once

#include "devices/relays/relay_protocol.h"

namespace nembra {

// N from "USBRelayN"; 8 for a product string that names no count from 1 to 8,
// since a board ignores the relays it lacks.
int featureRelayCount(std::u16string_view product);

// 00 (report ID), FF|FD, n, then zeros to eight data bytes.
std::vector<std::uint8_t> encodeFeatureRelaySwitch(int relay, bool on);

// The board id (printable ASCII kept, any other byte as \xNN; trailing NULs
// dropped) and the relay bits, from the eight data bytes.
std::optional<RelayBoardState> decodeFeatureRelayState(const std::uint8_t* data, std::size_t size);

inline constexpr std::size_t kFeatureRelayReportSize = 9;  // report ID and eight data bytes

}  // namespace nembra
