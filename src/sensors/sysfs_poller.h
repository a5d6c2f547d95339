// The poller of the sysfs thermometers: one thread that scans the tree and
// reads every sensor each kInterval, and hands the samples to a sink. A
// sensor is lost after SensorTracker::kFailuresToLose failed reads in a row,
// or at once when it is gone, and found again when it answers; one line each
// names it, so a user can copy the name into the setting Sensor.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/sensor_sample.h"
#include "sensors/sensor_tracker.h"

namespace nembra {

class SysfsPoller {
public:
    static constexpr std::chrono::seconds kInterval{2};
    using Say = std::function<void(const std::string& line)>;

    // `say` defaults to the journal.
    SysfsPoller(std::filesystem::path root, SensorSink& sink, Say say = {});
    ~SysfsPoller();  // stop()
    SysfsPoller(const SysfsPoller&) = delete;
    SysfsPoller& operator=(const SysfsPoller&) = delete;

    // Polls on a thread of its own until stop(): at once, then every kInterval.
    void start();
    // Wakes the thread from its wait and joins it; a read under way ends first.
    void stop();

    // One scan and read of every sensor, on the caller's thread (the poller's
    // own; tests call it directly instead of start()).
    void pollOnce();

private:
    void run();
    void tell(SensorTracker::Change change, const std::string& name, const std::string& detail);

    const std::filesystem::path root_;
    SensorSink& sink_;
    Say say_;
    SensorTracker tracker_;
    std::mutex lock_;  // guards stopping_
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace nembra
