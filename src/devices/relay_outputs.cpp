/*
 * Drives a relay board from an output mask: setOutputs trims the mask to the board's relays, plans
 * switches against the last known state and sends each switch as a feature or output report, as
 * the protocol says. When the protocol can decode a state report, it then reads the board back.
 * known_ is the state the calls share: clearing it makes the next plan cover every relay, and
 * complain rate-limits the warnings.
 */
#include "devices/relay_outputs.h"

#include <vector>

namespace nembra {

RelayOutputs::RelayOutputs(HidDevice& device, const Clock& clock, Warning warn)
    : device_(device),
      protocol_(*device.kind()->relays),
      relayCount_(protocol_.relayCount(device.productString())),
      warn_(std::move(warn)),
      readBackLines_(clock, andMoreSinceLastLine) {}

bool RelayOutputs::send(int relay, bool on) {
    const std::vector<std::uint8_t> report = protocol_.encodeSwitch(relay, on);
    return protocol_.sendAs == ReportType::feature ? device_.writeFeatureReport(report.data(), report.size())
                                                   : device_.writeOutputReport(report.data(), report.size());
}

bool RelayOutputs::setOutputs(std::uint8_t mask) {
    // Bits beyond the board's relays are dropped; for example, a four-relay board keeps only the
    // bits relayBoardMask(4) covers.
    const std::uint8_t wanted = mask & relayBoardMask(relayCount_);
    const std::vector<RelaySwitch> switches = planRelaySwitches(known_, wanted, relayCount_);
    for (const RelaySwitch& s : switches) {
        if (!send(s.relay, s.on)) {
            // Some switches may already have been sent, so the board's state is unknown and the
            // next call switches every relay.
            known_.reset();
            return false;
        }
    }
    known_ = wanted;
    if (protocol_.decodeState && !switches.empty()) readBack(wanted);
    return true;
}

void RelayOutputs::readBack(std::uint8_t wanted) {
    std::vector<std::uint8_t> buffer(protocol_.stateReportSize, 0x00);  // report 0
    const int n = device_.readFeatureReport(buffer.data(), buffer.size());
    // A reply of one byte or less carries nothing after the report ID, so it counts as unreadable.
    const auto state = n > 1 ? protocol_.decodeState(buffer.data() + 1, std::size_t(n - 1)) : std::nullopt;
    if (!state) {
        known_.reset();
        complain("cannot be read back");
        return;
    }
    const std::uint8_t actual = state->relays & relayBoardMask(relayCount_);
    if (actual == wanted) return;
    // Neither what was set nor what it tells can be trusted: the next switch
    // sets every relay, so none stays on because the board said it was off.
    known_.reset();
    complain("reads back relays " + relayStateText(actual, relayCount_) + " where " +
             relayStateText(wanted, relayCount_) + " was set");
}

void RelayOutputs::complain(const std::string& what) {
    if (const auto line = readBackLines_.pass("the relay board at " + device_.path() + " " + what))
        if (warn_) warn_(*line);
}

}  // namespace nembra
