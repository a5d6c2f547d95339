// The camera page's eight outputs on a relay board: the channel matrix's mask
// turned into one report for each relay that changes (every relay the board
// has on the first write and after a failed one), written at once on the
// calling thread, then read back where the board can tell its state. Output
// i is relay i+1; a board with fewer relays ignores the outputs it lacks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/channel_matrix.h"
#include "core/clock.h"
#include "core/journal.h"
#include "devices/hid_controller.h"

namespace nembra {

class RelayOutputs final : public OutputModule {
public:
    using Warning = std::function<void(const std::string& line)>;

    // `device` is a checked-out relay board (its kind has a relay protocol)
    // and outlives this. Reads its product string for the relay count.
    RelayOutputs(HidDevice& device, const Clock& clock, Warning warn);

    HidDevice& device() const { return device_; }
    int relayCount() const { return relayCount_; }

    // Calls come one at a time (the channel matrix's lock). False when a
    // write failed: the next call sets every relay again. A read-back that
    // differs from what was set, or fails, gives a journal line (at most
    // one a minute), and the next call sets every relay too.
    bool setOutputs(std::uint8_t mask) override;

private:
    bool send(int relay, bool on);
    void readBack(std::uint8_t wanted);
    void complain(const std::string& what);

    HidDevice& device_;
    const RelayProtocol& protocol_;
    const int relayCount_;
    Warning warn_;
    LineLimiter readBackLines_;
    std::optional<std::uint8_t> known_;  // the relays as last set or read back; nothing while unknown
};

}  // namespace nembra
