#include "devices/known_devices.h"

#include <array>

#include "devices/device_text.h"
#include "devices/relays/varkel/varkel_module.h"
#include "devices/thermometers/kelvin/kelvin_thermometer.h"

namespace nembra {

namespace {

// The module's input reports are read as temperatures too: the station has
// always fed every report of a device it checked out to the thermometer
// reading, and the pages show what that gives.
constexpr std::array kKinds{
    DeviceKind{{0x0000, 0x0003}, DeviceRole::thermometer, "thermometer", kSensorActive, decodeKelvinReport, nullptr},
    DeviceKind{{0x0207, 0x2010},
               DeviceRole::outputModule,
               "channel module",
               kModuleActive,
               decodeKelvinReport,
               encodeVarkelOutputs},
};

}  // namespace

std::span<const DeviceKind> knownDevices() { return kKinds; }

const DeviceKind* findKind(const HidDeviceInfo& info) {
    for (const DeviceKind& kind : kKinds)
        if (kind.match.matches(info)) return &kind;
    return nullptr;
}

}  // namespace nembra
