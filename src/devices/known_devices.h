// The kinds of device the station knows, in one table: how a device is
// recognised, what it is for, how its reports are read or written, and the
// status text it shows. A new kind is a folder under thermometers/ or
// relays/ with its decoder or encoder, and one line of the table (plus its
// line in packaging/udev/70-nembra.rules, which a test holds to the table).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "devices/hid_backend.h"
#include "devices/relays/relay_protocol.h"

namespace nembra {

// A relay board drives the outputs only while no output module is attached
// (see DeviceHandlers).
enum class DeviceRole { thermometer, outputModule, relayBoard };

// The temperature in whole degrees Celsius that one input report carries
// (its data bytes, after the report ID).
using ReportDecoder = std::int32_t (*)(const std::uint8_t* data, std::size_t size);
// The output report (report ID first) that sets the outputs: bit i of the
// mask for output i.
using OutputEncoder = std::vector<std::uint8_t> (*)(std::uint8_t mask);

// What a device is recognised by.
struct DeviceMatch {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;

    bool matches(const HidDeviceInfo& info) const { return info.vendorId == vendorId && info.productId == productId; }
};

struct DeviceKind {
    DeviceMatch match;
    DeviceRole role;
    const char* name;             // in standard-error lines: "found the <name> (vvvv:pppp) at <node>"
    std::string_view activeText;  // the role's status text once found, Windows-1251; none for a relay board
    ReportDecoder decodeReport;   // nullptr: its input reports are ignored
    OutputEncoder encodeOutputs;  // nullptr: no report of all eight outputs (relay boards switch relay by relay)
    const RelayProtocol* relays;  // relay boards: how each relay is switched; nullptr for the others
};

// Every kind, thermometers first.
std::span<const DeviceKind> knownDevices();

// The first kind that matches the device; nullptr for a device the station
// does not use.
const DeviceKind* findKind(const HidDeviceInfo& info);

}  // namespace nembra
