// The station's handlers of the HID controller's events: finding the
// thermometer and the channel module by their kinds (known_devices.h), their
// status texts, the temperature reports, and what a removal does; without a
// channel module, the relay board that drives the outputs in its place
// (output_choice.h, setting Outputs). Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/channel_matrix.h"
#include "core/sensor_sample.h"
#include "core/station_observer.h"
#include "core/station_state.h"
#include "devices/hid_controller.h"
#include "devices/relay_outputs.h"

namespace nembra {

class DeviceHandlers {
public:
    using Balloon = std::function<void(std::int16_t kind, const std::string& text, const std::string& title)>;
    using Warning = std::function<void(const std::string& line)>;  // one line, UTF-8, no line end

    // `warn` defaults to the journal; `observer`, when given, hears of
    // every reading and status change; `sensors`, when given, gets the
    // thermometer's reports as samples under its sensor name, and its loss.
    DeviceHandlers(StationState& state, ChannelMatrix& channels, HidController& controller, Balloon balloon,
                   Warning warn = {}, StationObserver* observer = nullptr, SensorSink* sensors = nullptr);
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
    // The relay board that drives the outputs; null while none does.
    RelayOutputs* relayOutputs() const { return relayOutputs_.get(); }

private:
    std::string describe(HidDevice& device);
    void setBothStatus(const std::string& text);
    void checkOutKnown(HidDevice& device, const char* what);
    void tellStatus();
    void chooseRelayOutputs();
    void dropRelayOutputs();
    void noteThermometer(HidDevice& device);
    void loseThermometer();

    StationState& state_;
    ChannelMatrix& channels_;
    HidController& controller_;
    Balloon balloon_;
    Warning warn_;
    StationObserver* observer_;
    SensorSink* sensors_;
    std::string thermoName_;         // the thermometer's sensor name while one is found
    std::int32_t thermoOffset_ = 0;  // its setting Sensor_<name>_offset, hundredths of °C
    HidDevice* thermoDevice_ = nullptr;
    HidDevice* moduleDevice_ = nullptr;
    std::vector<HidDevice*> relayBoards_;         // found by the last enumeration, in list order
    std::unique_ptr<RelayOutputs> relayOutputs_;  // destroyed after the channel matrix lets go of it
    bool toldBoardMissing_ = false;               // the line about a named board not attached
};

}  // namespace nembra
