// The platform side of the HID controller: listing the attached HID devices,
// opening one for reading and writing, its strings, and hot-plug
// notifications. The station ships one on hidapi and libudev; tests drive
// the controller with a scripted one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace nembra {

struct HidDeviceInfo {
    std::string path;  // the device node, unique while the device is attached
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    // Which plugging of a device this is, where the system tells ("0003:0000:0003.0004"):
    // a device unplugged and plugged again between two passes gets the same node,
    // but another instance. Empty where unknown.
    std::string instance;
    // The usage page of the node's first top-level collection (0xFF00 for a
    // vendor interface); 0 where unknown.
    std::uint16_t usagePage = 0;
    // Where the device is plugged in, stable across replugs into the same
    // socket: the USB port path ("1-1.2") or, for a device without a USB
    // parent, the HID device's physical path. Empty where unknown.
    std::string portPath;

    // What a pass tells devices apart by.
    std::string identity() const { return instance.empty() ? path : path + "#" + instance; }
};

enum class HidString { product, serial };

// A device opened for shared reading and writing.
class HidLink {
public:
    virtual ~HidLink() = default;
    // One whole input report, report ID first, waiting at most timeoutMs.
    // Returns its length, 0 when none came in time, -1 when the device is gone.
    virtual int read(std::uint8_t* buffer, std::size_t size, int timeoutMs) = 0;
    // One output report, report ID first. False when the write failed. Called
    // from one thread at a time, concurrently with read().
    virtual bool write(const std::uint8_t* data, std::size_t size) = 0;
    // One feature report, report ID first (00 for a device without numbered
    // reports). False when it failed; a link that has none always fails.
    virtual bool sendFeature(const std::uint8_t*, std::size_t) { return false; }
    // Reads the feature report numbered buffer[0] into `buffer`, report ID
    // first. Returns its length, or -1 when the read failed.
    virtual int getFeature(std::uint8_t*, std::size_t) { return -1; }
};

// The device could not be opened; what() names the reason.
class HidOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// enumerate(), open() and readString() may be called from several threads at
// once (the controller on the main thread, the TEMPer poller on its own).
class HidBackend {
public:
    virtual ~HidBackend() = default;
    // The attached HID devices, each once, in a stable order.
    virtual std::vector<HidDeviceInfo> enumerate() = 0;
    // Throws HidOpenError.
    virtual std::unique_ptr<HidLink> open(const std::string& path) = 0;
    // The product or serial number string (UTF-16), read from the device
    // now; empty when it has none or is gone. `link` is the open device or null.
    virtual std::u16string readString(const std::string& path, HidLink* link, HidString which) = 0;
    // Calls `changed` on the main thread whenever HID devices may have come
    // or gone. Called once, on the main thread, with its event loop running.
    virtual void watch(std::function<void()> changed) = 0;
};

using HidBackendFactory = std::function<std::unique_ptr<HidBackend>()>;

}  // namespace nembra
