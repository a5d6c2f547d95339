#include "devices/device_handlers.h"

#include <cstdio>

#include "core/errors.h"
#include "core/journal.h"
#include "core/sensor_settings.h"
#include "core/setting_keys.h"
#include "devices/device_text.h"
#include "devices/known_devices.h"
#include "devices/output_choice.h"

namespace nembra {

DeviceHandlers::DeviceHandlers(StationState& state, ChannelMatrix& channels, HidController& controller, Balloon balloon,
                               Warning warn, StationObserver* observer, SensorSink* sensors)
    : state_(state),
      channels_(channels),
      controller_(controller),
      balloon_(std::move(balloon)),
      warn_(warn ? std::move(warn) : Warning(journalLine)),
      observer_(observer),
      sensors_(sensors) {}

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
            noteThermometer(device);
            break;
        case DeviceRole::outputModule:
            state_.moduleStatus = kind->activeText;
            moduleDevice_ = &device;
            channels_.setModule(&device);
            break;
        case DeviceRole::relayBoard: relayBoards_.push_back(&device); break;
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

// ", board id ABCDE, 8 relays": what the setting Outputs needs to name it.
std::string relayBoardDetails(HidDevice& device) {
    const RelayProtocol& relays = *device.kind()->relays;
    const std::string& id = device.boardId();
    return (id.empty() ? std::string() : ", board id " + id) + ", " +
           std::to_string(relays.relayCount(device.productString())) + " relays";
}

}  // namespace

// Once per device, when it is first checked out: one line on standard error
// says it was found, or why it cannot be opened (no permission, mostly). The
// status texts stay as they are either way.
void DeviceHandlers::checkOutKnown(HidDevice& device, const char* what) {
    if (!controller_.checkOut(device)) return;
    if (device.isOpen())
        warn_("found " + deviceName(device, what) + (device.kind()->relays ? relayBoardDetails(device) : "") +
              (&device == thermoDevice_ ? ", sensor " + thermoName_ : ""));
    else
        warn_("cannot open " + deviceName(device, what) + ": " + device.openError() +
              "; install the udev rules from packaging/udev (see README)");
}

void DeviceHandlers::onHidDeviceChange() {
    thermoDevice_ = nullptr;
    moduleDevice_ = nullptr;
    relayBoards_.clear();
    channels_.setModule(nullptr);
    try {
        controller_.enumerate();
    } catch (...) {
        // A failed enumeration leaves the references as far as it got.
    }
    if (!thermoDevice_) loseThermometer();
    chooseRelayOutputs();
    channels_.applyChannels();
    tellStatus();
}

// The thermometer as a sensor: its name, and the offset its setting gives
// (none for one that does not convert; the sensors' list tells of that).
void DeviceHandlers::noteThermometer(HidDevice& device) {
    const std::string name = ownThermometerName(device.vendorId(), device.productId(),
                                                utf16ToCp1251(device.freshSerialNumber()), device.portPath());
    if (name == thermoName_) return;
    loseThermometer();
    thermoName_ = name;
    try {
        thermoOffset_ = sensorSettings(state_.settings(), name).centiOffset;
    } catch (const ConvertError&) {
        thermoOffset_ = 0;
    }
}

void DeviceHandlers::loseThermometer() {
    if (thermoName_.empty()) return;
    if (sensors_) sensors_->onSensorLost(thermoName_);
    thermoName_.clear();
    thermoOffset_ = 0;
}

// Without a channel module, the chosen relay board takes its place in the
// channel matrix; the same board keeps its driver (and what it knows of its
// relays) from one pass to the next.
void DeviceHandlers::chooseRelayOutputs() {
    if (moduleDevice_) return dropRelayOutputs();
    std::vector<std::string> ids;
    for (HidDevice* board : relayBoards_) ids.push_back(board->boardId());
    const std::string wanted = state_.settingValue(keys::outputs.name);
    const auto chosen = chooseRelayBoard(ids, wanted);
    if (!chosen) {
        if (!wanted.empty() && !relayBoards_.empty() && !toldBoardMissing_)
            warn_("the relay board " + wanted + " that Outputs names is not attached; no other board is switched");
        toldBoardMissing_ = !wanted.empty() && !relayBoards_.empty();
        return dropRelayOutputs();
    }
    toldBoardMissing_ = false;
    HidDevice& board = *relayBoards_[*chosen];
    if (!relayOutputs_ || &relayOutputs_->device() != &board)
        relayOutputs_ = std::make_unique<RelayOutputs>(board, state_.clock, warn_);
    // The status texts are the output module's: a board leaves them as the
    // arrivals and removals of HID devices set them.
    channels_.setModule(relayOutputs_.get());
}

void DeviceHandlers::dropRelayOutputs() {
    if (!relayOutputs_) return;
    channels_.setModule(moduleDevice_);  // under the matrix's lock: no write is still using the board
    relayOutputs_.reset();
}

void DeviceHandlers::onHidData(HidDevice& device, std::uint8_t, const std::uint8_t* data, std::uint16_t size) {
    const DeviceKind* kind = device.kind();
    if (!kind || !kind->decodeReport) return;
    // With an offset set, the thermometer's whole degrees are rounded from
    // the reading in hundredths with the offset added.
    const std::int32_t reported = kind->decodeReport(data, size);
    const std::int32_t celsius = thermoOffset_ ? wholeDegrees(centiFromWhole(reported) + thermoOffset_) : reported;
    state_.curTemp = celsius;
    if (sensors_ && !thermoName_.empty()) sensors_->onSample({thermoName_, centiFromWhole(reported), std::nullopt});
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
    const bool relayBoard = device.kind() && device.kind()->relays && device.checkedOut();
    if (&device == thermoDevice_ || &device == moduleDevice_ || relayBoard)
        warn_("lost " + deviceName(device, device.kind()->name));
    if (relayOutputs_ && &relayOutputs_->device() == &device) {
        channels_.setModule(nullptr);
        relayOutputs_.reset();
    }
    if (&device == thermoDevice_) loseThermometer();
    state_.curTemp = 0;
    const std::string description = describe(device);
    setBothStatus(std::string(kRemovalPrefix) + description);
    if (balloon_) balloon_(1, std::string(kBalloonPrefix) + description, std::string(kBalloonTitle));
    tellStatus();
}

}  // namespace nembra
