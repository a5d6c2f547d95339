#include "devices/known_devices.h"

#include "devices/device_text.h"
#include "devices/relays/byte_board/byte_relay_board.h"
#include "devices/relays/checksum_board/checksum_relay_board.h"
#include "devices/relays/feature_board/feature_relay_board.h"
#include "devices/relays/varkel/varkel_module.h"
#include "devices/thermometers/kelvin/kelvin_thermometer.h"

namespace nembra {

namespace {

using enum DeviceRole;

constexpr RelayProtocol kFeatureRelays{ReportType::feature, featureRelayCount, encodeFeatureRelaySwitch,
                                       kFeatureRelayReportSize, decodeFeatureRelayState};
constexpr RelayProtocol kByteRelays{ReportType::output, byteRelayCount, encodeByteRelaySwitch, 0, nullptr};
constexpr RelayProtocol kChecksumRelays{ReportType::output, checksumRelayCount, encodeChecksumRelaySwitch, 0, nullptr};

// One line per kind: match, role, name, status text, report decoder, output
// encoder, relay protocol. The module's input reports are read as temperatures too: the
// station has always fed every report of a device it checked out to the
// thermometer reading, and the pages show what that gives.
constexpr DeviceKind kKinds[] = {
    {{0x0000, 0x0003}, thermometer, "thermometer", kSensorActive, decodeKelvinReport, nullptr, nullptr},
    {{0x0207, 0x2010}, outputModule, "channel module", kModuleActive, decodeKelvinReport, encodeVarkelOutputs, nullptr},
    {{0x16C0, 0x05DF}, relayBoard, "relay board", "", nullptr, nullptr, &kFeatureRelays},
    {{0x0519, 0x2018}, relayBoard, "relay board", "", nullptr, nullptr, &kByteRelays},
    {{0x5131, 0x2007}, relayBoard, "relay board", "", nullptr, nullptr, &kChecksumRelays},
};

}  // namespace

std::span<const DeviceKind> knownDevices() { return kKinds; }

const DeviceKind* findKind(const HidDeviceInfo& info) {
    for (const DeviceKind& kind : kKinds)
        if (kind.match.matches(info)) return &kind;
    return nullptr;
}

}  // namespace nembra
