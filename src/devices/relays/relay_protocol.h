// What the station needs to drive a relay board: how many relays it has, the
// report that switches one relay and whether it goes out as a feature or an
// output report, and how its state is read back where the board can tell.
// Relays are numbered from 1; output i of the camera page is relay i+1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nembra {

enum class ReportType { output, feature };

// What a board's state report says.
struct RelayBoardState {
    std::string boardId;      // how the setting Outputs names the board; empty when it has none
    std::uint8_t relays = 0;  // bit r-1 set while relay r is on
};

struct RelayProtocol {
    ReportType sendAs;
    // How many relays (1..8) a board with this product string has.
    int (*relayCount)(std::u16string_view product);
    // The report (report ID first) that switches one relay on or off.
    std::vector<std::uint8_t> (*encodeSwitch)(int relay, bool on);
    // Read-back: the size of the feature report to read (report ID 0 first),
    // and its decoder, given the data after the report ID; nothing for an
    // answer too short to tell. A null decoder: the board cannot be read back.
    std::size_t stateReportSize;
    std::optional<RelayBoardState> (*decodeState)(const std::uint8_t* data, std::size_t size);
};

// The mask of the relays a board of `relayCount` relays has (bit r-1 for relay r).
std::uint8_t relayBoardMask(int relayCount);

// One relay to switch.
struct RelaySwitch {
    int relay;
    bool on;
};

// The relays to switch to bring a board from `current` (nothing: unknown,
// as before the first write or after a failed one) to `wanted`: only the
// relays that differ, or every relay it has when its state is unknown, in
// relay order. Bits beyond the board's relays are ignored.
std::vector<RelaySwitch> planRelaySwitches(std::optional<std::uint8_t> current, std::uint8_t wanted, int relayCount);

// "10100000": relay 1 first, one digit for each relay the board has.
std::string relayStateText(std::uint8_t relays, int relayCount);

}  // namespace nembra
