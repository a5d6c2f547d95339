/*
 * Runs the periodic sysfs scan on its own thread and feeds each read through a SensorTracker to
 * the sink. pollOnce scans the tree and reads every listed sensor. It passes the tracker's verdict
 * to tell, which writes found and lost lines and reports losses to the sink. Samples reach the
 * sink on every good read, not only when a sensor is found. The mutex and condition variable only
 * let stop cut short the wait between rounds.
 */
#include "sensors/sysfs_poller.h"

#include <algorithm>

#include "core/journal.h"
#include "sensors/sysfs_tree.h"

namespace nembra {

SysfsPoller::SysfsPoller(std::filesystem::path root, SensorSink& sink, Say say)
    : root_(std::move(root)), sink_(sink), say_(say ? std::move(say) : Say(journalLine)) {}

SysfsPoller::~SysfsPoller() { stop(); }

void SysfsPoller::start() {
    // Cleared before the thread exists, so a stopped poller can be started again.
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

void SysfsPoller::stop() {
    {
        // Set under the lock so run cannot miss it between its check and its wait.
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Only joinable after start, so stopping a poller never started just returns.
    if (thread_.joinable()) thread_.join();
}

void SysfsPoller::run() {
    std::unique_lock guard(lock_);
    while (!stopping_) {
        // The lock is released while polling, so stop is not held up by a slow read.
        guard.unlock();
        pollOnce();
        guard.lock();
        // The predicate returns at once when stopping_ is set and also absorbs spurious wakeups.
        wake_.wait_for(guard, kInterval, [this] { return stopping_; });
    }
}

void SysfsPoller::pollOnce() {
    const std::vector<SysfsSensor> sensors = scanSysfs(root_);
    for (const SysfsSensor& sensor : sensors) {
        const SysfsRead read = readSysfsSensor(sensor);
        std::string detail(sensorKindText(sensor.kind));
        switch (read.status) {
            case SysfsRead::Status::reading:
                if (!sensor.label.empty()) detail += ", " + sensor.label;
                tell(tracker_.answered(sensor.name), sensor.name, detail);
                // Every good read goes to the sink, after tell, so a found line comes before that
                // sensor's first sample.
                sink_.onSample(read.sample);
                break;
            case SysfsRead::Status::failed: tell(tracker_.failed(sensor.name), sensor.name, read.problem); break;
            case SysfsRead::Status::gone: tell(tracker_.gone(sensor.name), sensor.name, read.problem); break;
        }
    }
    // A sensor whose folder went counts a failed read each round.
    for (const std::string& name : tracker_.present()) {
        const bool listed =
            std::any_of(sensors.begin(), sensors.end(), [&](const SysfsSensor& s) { return s.name == name; });
        // Counts against the same limit as a failed read, so a sensor whose folder vanished is
        // lost after several rounds, not at once.
        if (!listed) tell(tracker_.failed(name), name, "no longer listed");
    }
}

void SysfsPoller::tell(SensorTracker::Change change, const std::string& name, const std::string& detail) {
    switch (change) {
        case SensorTracker::Change::none: break;
        case SensorTracker::Change::found: say_("found sensor " + name + " (" + detail + ")"); break;
        case SensorTracker::Change::lost:
            say_("lost sensor " + name + " (" + std::string(sensorKindText(sensorKindOf(name))) + "): " + detail);
            // The sink hears of a loss only when the tracker reports one.
            sink_.onSensorLost(name);
            break;
    }
}

}  // namespace nembra
