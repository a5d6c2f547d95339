#include "devices/device_handlers.h"

#include <cstdio>

#include "core/journal.h"
#include "devices/device_text.h"
#include "devices/known_devices.h"

namespace nembra {

DeviceHandlers::DeviceHandlers(StationState& state, ChannelMatrix& channels, HidController& controller, Balloon balloon,
                               Warning warn, StationObserver* observer)
    : state_(state),
      channels_(channels),
      controller_(controller),
      balloon_(std::move(balloon)),
      warn_(warn ? std::move(warn) : Warning(journalLine)),
      observer_(observer) {}

DeviceHandlers::~DeviceHandlers() { channels_.setModule(nullptr); }

void DeviceHandlers::attach() {
    controller_.setOnEnumerate([this](HidDevice& d, int i) { return onHidEnumerate(d, i); });
    controller_.setOnDeviceChange([this] { onHidDeviceChange(); });
    controller_.setOnDeviceData([this](HidDevice& d, std::uint8_t id, const std::uint8_t* data, std::uint16_t n) {
        onHidData(d, id, data, n);
    });
    controller_.setOnArrival([this](HidDevice& d) { onHidArrival(d); });
    controller_.setOnRemoval([this](HidDevice& d) { onHidRemoval(d); });
    controller_.setOnDeviceUnplug([this](HidDevice& d) { onHidUnplug(d); });
}

std::string DeviceHandlers::describe(HidDevice& device) {
    return describeDevice(device.vendorId(), device.productId(), utf16ToCp1251(device.productString()),
                          utf16ToCp1251(device.serialNumberString()));
}

void DeviceHandlers::setBothStatus(const std::string& text) {
    state_.sensorStatus = text;
    state_.moduleStatus = text;
}

void DeviceHandlers::tellStatus() {
    if (observer_)
        observer_->onDeviceStatus(
            {state_.sensorStatus, state_.moduleStatus, thermoDevice_ != nullptr, moduleDevice_ != nullptr});
}

bool DeviceHandlers::onHidEnumerate(HidDevice& device, int) {
    const DeviceKind* kind = device.kind();
    if (!kind) return true;
    switch (kind->role) {
        case DeviceRole::thermometer:
            state_.sensorStatus = kind->activeText;
            thermoDevice_ = &device;
            break;
        case DeviceRole::outputModule:
            state_.moduleStatus = kind->activeText;
            moduleDevice_ = &device;
            channels_.setModule(&device);
            break;
    }
    checkOutKnown(device, kind->name);
    return true;
}

namespace {

// "the thermometer (0000:0003) at /dev/hidraw3"
std::string deviceName(HidDevice& device, const char* what) {
    char ids[16];
    std::snprintf(ids, sizeof ids, "%.4X:%.4X", unsigned(device.vendorId()), unsigned(device.productId()));
    return std::string("the ") + what + " (" + ids + ") at " + device.path();
}

}  // namespace

// Once per device, when it is first checked out: one line on standard error
// says it was found, or why it cannot be opened (no permission, mostly). The
// status texts stay as they are either way.
void DeviceHandlers::checkOutKnown(HidDevice& device, const char* what) {
    if (!controller_.checkOut(device)) return;
    if (device.isOpen())
        warn_("found " + deviceName(device, what));
    else
        warn_("cannot open " + deviceName(device, what) + ": " + device.openError() +
              "; install the udev rules from packaging/udev (see README)");
}

void DeviceHandlers::onHidDeviceChange() {
    thermoDevice_ = nullptr;
    moduleDevice_ = nullptr;
    channels_.setModule(nullptr);
    try {
        controller_.enumerate();
    } catch (...) {
        // A failed enumeration leaves the references as far as it got.
    }
    channels_.applyChannels();
    tellStatus();
}

void DeviceHandlers::onHidData(HidDevice& device, std::uint8_t, const std::uint8_t* data, std::uint16_t size) {
    const DeviceKind* kind = device.kind();
    if (!kind || !kind->decodeReport) return;
    const std::int32_t celsius = kind->decodeReport(data, size);
    state_.curTemp = celsius;
    if (observer_) observer_->onReading(celsius);
}

void DeviceHandlers::onHidArrival(HidDevice& device) {
    setBothStatus(std::string(kArrivalPrefix) + describe(device));
    tellStatus();
}

void DeviceHandlers::onHidUnplug(HidDevice& device) {
    setBothStatus(std::string(kRemovalPrefix) + describe(device));
    tellStatus();
}

void DeviceHandlers::onHidRemoval(HidDevice& device) {
    if (&device == thermoDevice_ || &device == moduleDevice_) warn_("lost " + deviceName(device, device.kind()->name));
    state_.curTemp = 0;
    const std::string description = describe(device);
    setBothStatus(std::string(kRemovalPrefix) + description);
    if (balloon_) balloon_(1, std::string(kBalloonPrefix) + description, std::string(kBalloonTitle));
    tellStatus();
}

}  // namespace nembra
