// The reader of one checked-out device: a thread of its own that reads whole
// input reports in 100 ms steps and hands each to the main thread, waiting
// until it has been handled before the next read, so reports are handled one
// at a time and in order.
#pragma once

#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "devices/hid_backend.h"

namespace nembra {

class HidReader {
public:
    using Deliver = std::function<void(const std::vector<std::uint8_t>& report)>;

    static constexpr int kStepMs = 100;
    static constexpr std::size_t kMaxReportSize = 16384;  // the largest hidraw report

    // `deliver` runs on the thread of `context` (the main thread); `lost` on
    // the reader's thread when the device has gone. `link` must outlive the reader.
    HidReader(HidLink& link, QObject* context, Deliver deliver, std::function<void()> lost);
    ~HidReader();
    HidReader(const HidReader&) = delete;
    HidReader& operator=(const HidReader&) = delete;

    // Ends the thread and waits for it. A report it was handing over is
    // dropped. Called on the main thread, which never has to run anything for
    // the reader to end. Safe to call twice.
    void stop();

private:
    // What the reader and the main thread share about one hand-over.
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        bool stopping = false;   // set by stop()
        bool handled = false;    // the current report has been handled
        bool cancelled = false;  // main thread only: drop reports still queued
    };

    void run();
    bool handOver(std::vector<std::uint8_t> report);

    HidLink& link_;
    QObject* context_;  // outlives the reader: its owner stops the reader first
    Deliver deliver_;
    std::function<void()> lost_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::thread thread_;
};

}  // namespace nembra
