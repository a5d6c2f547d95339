// The thermometer's input reports through the station's data handler: any
// report leaves curTemp at the value a reference decoding gives (64-bit
// arithmetic, wrapped to 32 bits at the end).
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "devices/device_handlers.h"
#include "support/scripted_backend.h"

namespace {

std::int32_t reference(const std::uint8_t* data, std::size_t size) {
    std::int64_t kelvin = 0;
    for (std::size_t i = 0; i < 4; ++i) kelvin += std::int64_t(i < size ? data[i] : 0) << (8 * i);
    std::int64_t celsius = kelvin - 273 - 2;
    celsius = ((celsius % 0x100000000ll) + 0x100000000ll) % 0x100000000ll;  // 0 .. 2^32-1
    return celsius >= 0x80000000ll ? std::int32_t(celsius - 0x100000000ll) : std::int32_t(celsius);
}

// The station's device side on a scripted bus with the thermometer plugged
// in, built once for the whole run.
struct Rig {
    Rig() : state(nembra::AppPaths::inFolder(std::filesystem::temp_directory_path())), channels(state) {
        bus.plug("thermo", 0x0000, 0x0003, u"T", u"1");
        controller = std::make_unique<nembra::HidController>(bus.backend());
        handlers =
            std::make_unique<nembra::DeviceHandlers>(state, channels, *controller, nullptr, [](const std::string&) {});
        handlers->attach();
        QCoreApplication::processEvents();
        if (!handlers->thermoDevice()) __builtin_trap();
    }
    nembra::ScriptedHidBus bus;
    nembra::StationState state;
    nembra::ChannelMatrix channels;
    std::unique_ptr<nembra::HidController> controller;
    std::unique_ptr<nembra::DeviceHandlers> handlers;
};

Rig& rig() {
    static int argc = 1;
    static char name[] = "fuzz_hid_data";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Rig r;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rig();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Report ID first, then the data bytes, as a reader hands them on.
    if (size < 1 || size > 0x10000) return 0;
    Rig& r = rig();
    const std::uint16_t n = static_cast<std::uint16_t>(size - 1);
    r.state.curTemp = 12345;
    r.handlers->onHidData(*r.handlers->thermoDevice(), data[0], data + 1, n);
    if (r.state.curTemp.load() != reference(data + 1, n)) __builtin_trap();
    return 0;
}
