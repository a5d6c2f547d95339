#include "devices/known_devices.h"

#include "devices/device_text.h"
#include "devices/relays/varkel/varkel_module.h"
#include "devices/thermometers/kelvin/kelvin_thermometer.h"

namespace nembra {

namespace {

using enum DeviceRole;

// One line per kind: match, role, name, status text, report decoder, output
// encoder. The module's input reports are read as temperatures too: the
// station has always fed every report of a device it checked out to the
// thermometer reading, and the pages show what that gives.
constexpr DeviceKind kKinds[] = {
    {{0x0000, 0x0003}, thermometer, "thermometer", kSensorActive, decodeKelvinReport, nullptr},
    {{0x0207, 0x2010}, outputModule, "channel module", kModuleActive, decodeKelvinReport, encodeVarkelOutputs},
};

}  // namespace

std::span<const DeviceKind> knownDevices() { return kKinds; }

const DeviceKind* findKind(const HidDeviceInfo& info) {
    for (const DeviceKind& kind : kKinds)
        if (kind.match.matches(info)) return &kind;
    return nullptr;
}

}  // namespace nembra
