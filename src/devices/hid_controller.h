// The HID device controller: keeps the list of attached HID devices, runs the
// device scan passes that raise the unplug, removal, arrival and
// device-change events, checks devices out for the station and runs a reader
// for every checked-out device. Lives on the main thread; every event is
// raised there.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/channel_matrix.h"
#include "devices/hid_backend.h"
#include "devices/known_devices.h"

namespace nembra {

class HidReader;

// One attached HID device. Owned by the controller; stays valid until the
// end of the pass that finds it gone.
class HidDevice final : public OutputModule {
public:
    HidDevice(HidBackend& backend, HidDeviceInfo info);
    ~HidDevice() override;

    const std::string& path() const { return info_.path; }
    std::string identity() const { return info_.identity(); }
    std::uint16_t vendorId() const { return info_.vendorId; }
    std::uint16_t productId() const { return info_.productId; }
    const std::string& portPath() const { return info_.portPath; }
    // Its row of the known-devices table; nullptr for a device the station
    // does not use.
    const DeviceKind* kind() const { return kind_; }

    // Read from the device when asked for; kept once a non-empty value was
    // read. Empty for a device gone before they were read.
    std::u16string productString();
    std::u16string serialNumberString();
    // Read from the system's list of devices each time and never kept:
    // what the status texts show of a device stays as it was without it.
    std::u16string freshSerialNumber();

    // A relay board's id as its state report tells it: read from the open
    // board until it answers, then kept. Empty for a device that tells none.
    // Main thread.
    const std::string& boardId();

    bool checkedOut() const { return checkedOut_; }
    bool isOpen() const;
    // Why the check-out could not open the device; empty when it could.
    const std::string& openError() const { return openError_; }

    // Any thread. False when the device is not open or the write failed.
    bool writeOutputReport(const std::uint8_t* data, std::size_t size);
    // One feature report, report ID first. Any thread. False when the device
    // is not open or the write failed.
    bool writeFeatureReport(const std::uint8_t* data, std::size_t size);
    // Reads feature report buffer[0], report ID first. Any thread. Its
    // length, or -1 when the device is not open or the read failed.
    int readFeatureReport(std::uint8_t* buffer, std::size_t size);
    // The outputs in its kind's report. Any thread. False when its kind has
    // no outputs, or as writeOutputReport().
    bool setOutputs(std::uint8_t mask) override;

private:
    friend class HidController;

    std::u16string cachedString(std::u16string& cache, HidString which);

    HidBackend& backend_;
    const HidDeviceInfo info_;
    const DeviceKind* const kind_;
    std::u16string product_, serial_;
    std::string boardId_;
    bool boardIdRead_ = false;
    bool checkedOut_ = false;
    std::string openError_;
    mutable std::mutex linkMutex_;  // guards link_ against the tick's writes
    std::unique_ptr<HidLink> link_;
    std::atomic<bool> lost_{false};  // the reader found the device gone
    std::unique_ptr<HidReader> reader_;
};

class HidController : public QObject {
public:
    using EnumerateHandler = std::function<bool(HidDevice& device, int index)>;
    using ChangeHandler = std::function<void()>;
    using DeviceHandler = std::function<void(HidDevice& device)>;
    using DataHandler =
        std::function<void(HidDevice& device, std::uint8_t reportId, const std::uint8_t* data, std::uint16_t size)>;

    // A null backend is a machine without HID support: no device is ever found
    // and no event raised. Otherwise hot-plug is watched and a forced pass is
    // posted to the event loop.
    explicit HidController(std::unique_ptr<HidBackend> backend);
    ~HidController() override;  // stops every reader

    void setOnEnumerate(EnumerateHandler handler);
    // Runs a pass at once.
    void setOnDeviceChange(ChangeHandler handler);
    // Starts the readers of the devices already checked out.
    void setOnDeviceData(DataHandler handler);
    void setOnArrival(DeviceHandler handler);
    void setOnRemoval(DeviceHandler handler);
    void setOnDeviceUnplug(DeviceHandler handler);

    // Offers every attached device to the enumerate handler, in list order,
    // until it returns false. Returns how many were offered.
    int enumerate();

    // Takes the device for the station and opens it for shared reading and
    // writing. False when it was already checked out. A device that cannot be
    // opened is still checked out (see openError()), reads nothing and
    // writes nothing.
    bool checkOut(HidDevice& device);

    // One device scan pass: unplug and removal for every vanished device,
    // last first; arrival for every new one; then the device-change event
    // when anything changed or the pass is forced. Not re-entered: a call
    // during a pass does nothing.
    void deviceChange(bool forced = false);

    std::size_t deviceCount() const { return devices_.size(); }

private:
    void startReader(HidDevice& device);
    void deliver(HidDevice& device, const std::vector<std::uint8_t>& report);

    std::unique_ptr<HidBackend> backend_;
    std::vector<std::unique_ptr<HidDevice>> devices_;
    bool inPass_ = false;

    EnumerateHandler onEnumerate_;
    ChangeHandler onDeviceChange_;
    DataHandler onDeviceData_;
    DeviceHandler onArrival_, onRemoval_, onDeviceUnplug_;
};

}  // namespace nembra
