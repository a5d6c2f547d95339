// The station's handlers of the HID controller's events: finding the
// thermometer and the channel module by their kinds (known_devices.h), their
// status texts, the temperature reports, and what a removal does. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/channel_matrix.h"
#include "core/station_observer.h"
#include "core/station_state.h"
#include "devices/hid_controller.h"

namespace nembra {

class DeviceHandlers {
public:
    using Balloon = std::function<void(std::int16_t kind, const std::string& text, const std::string& title)>;
    using Warning = std::function<void(const std::string& line)>;  // one line, UTF-8, no line end

    // `warn` defaults to the journal; `observer`, when given, hears of
    // every reading and status change.
    DeviceHandlers(StationState& state, ChannelMatrix& channels, HidController& controller, Balloon balloon,
                   Warning warn = {}, StationObserver* observer = nullptr);
    ~DeviceHandlers();  // the channel matrix lets go of the module
    DeviceHandlers(const DeviceHandlers&) = delete;
    DeviceHandlers& operator=(const DeviceHandlers&) = delete;

    // Attaches the handlers to the controller in the station's order:
    // enumerate, device change (which runs a pass at once), data, arrival,
    // removal, unplug.
    void attach();

    bool onHidEnumerate(HidDevice& device, int index);
    void onHidDeviceChange();
    void onHidData(HidDevice& device, std::uint8_t reportId, const std::uint8_t* data, std::uint16_t size);
    void onHidArrival(HidDevice& device);
    void onHidUnplug(HidDevice& device);
    void onHidRemoval(HidDevice& device);

    HidDevice* thermoDevice() const { return thermoDevice_; }
    HidDevice* moduleDevice() const { return moduleDevice_; }

private:
    std::string describe(HidDevice& device);
    void setBothStatus(const std::string& text);
    void checkOutKnown(HidDevice& device, const char* what);
    void tellStatus();

    StationState& state_;
    ChannelMatrix& channels_;
    HidController& controller_;
    Balloon balloon_;
    Warning warn_;
    StationObserver* observer_;
    HidDevice* thermoDevice_ = nullptr;
    HidDevice* moduleDevice_ = nullptr;
};

}  // namespace nembra
