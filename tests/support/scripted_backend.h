// A HID bus that a test controls: devices are plugged in and out by name,
// input reports are queued for them, every output and feature report written
// to them is recorded, and their feature reads are answered by the test. backend() gives the controller its view of the
// bus. Plugging and unplugging notify the controller at once, on the calling thread, which must be the controller's
// (main) thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devices/hid_backend.h"

namespace nembra {

class ScriptedHidBus {
public:
    struct Write {
        std::string name;  // the device's name
        std::vector<std::uint8_t> report;
        bool feature = false;  // a feature report, not an output report

        bool operator==(const Write&) const = default;
    };
    using WriteObserver = std::function<void(const Write&)>;  // any thread
    // The answer (report ID first) to a feature read of report `reportId`;
    // nothing makes the read fail. Called on the reading thread with no lock
    // of the bus held.
    using FeatureAnswer = std::function<std::optional<std::vector<std::uint8_t>>(std::uint8_t reportId)>;

    ScriptedHidBus();
    ~ScriptedHidBus();
    ScriptedHidBus(const ScriptedHidBus&) = delete;
    ScriptedHidBus& operator=(const ScriptedHidBus&) = delete;

    // Plugs a device in under a name not in use; a device that is not
    // openable is listed but cannot be opened. Returns false for a name in use.
    bool plug(const std::string& name, std::uint16_t vendorId, std::uint16_t productId, std::u16string product = {},
              std::u16string serial = {}, bool openable = true);
    // What else a device can be plugged in with.
    struct PlugOptions {
        std::uint16_t usagePage = 0;
        std::string portPath;
        std::u16string product, serial;
        bool openable = true;
    };
    bool plug(const std::string& name, std::uint16_t vendorId, std::uint16_t productId, const PlugOptions& options);

    // Makes the device answer: every output report written to it is recorded
    // as usual and then handed to `answer` (on the writing thread), whose
    // input reports (report ID first) are queued for its reader. False when
    // no device of that name is plugged in.
    using Responder = std::function<std::vector<std::vector<std::uint8_t>>(const std::vector<std::uint8_t>& written)>;
    bool setResponder(const std::string& name, Responder answer);

    // False when no device of that name is plugged in.
    bool unplug(const std::string& name);
    // Queues one input report (report ID first) for the device's reader.
    bool sendReport(const std::string& name, std::vector<std::uint8_t> report);

    // Input reports queued for the device and not yet taken by its reader.
    std::size_t pendingReports(const std::string& name) const;

    // How a device of this name answers feature reads, plugged in now or
    // later (set it first to have the station's first pass see it); without
    // an answer they fail.
    void setFeatureAnswer(const std::string& name, FeatureAnswer answer);

    void setWriteObserver(WriteObserver observer);
    std::vector<Write> writes() const;

    // The controller's side. The bus must outlive it.
    std::unique_ptr<HidBackend> backend();

    struct Node;  // one plugged-in device, shared with its open links

private:
    class Backend;
    friend class Backend;
    std::shared_ptr<Node> findByName(const std::string& name) const;
    void notify();
    void recordWrite(const std::string& name, const std::uint8_t* data, std::size_t size, bool feature);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Node>> nodes_;  // attached, in plug order
    std::vector<Write> writes_;
    std::map<std::string, FeatureAnswer> featureAnswers_;  // by device name
    WriteObserver writeObserver_;
    std::function<void()> changed_;  // the watching backend's callback
    unsigned long plugCount_ = 0;
};

}  // namespace nembra
