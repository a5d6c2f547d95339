/*
 * Counts consecutive failed reads per sensor name to decide when a sensor is found or lost. Each
 * call returns whether that sensor's present state just changed.
 */
#include "sensors/sensor_tracker.h"

namespace nembra {

SensorTracker::Change SensorTracker::answered(const std::string& name) {
    // operator[] creates the entry on the first answer, so the first good read is always reported
    // as found.
    State& state = sensors_[name];
    state.failures = 0;
    if (state.present) return Change::none;
    state.present = true;
    return Change::found;
}

SensorTracker::Change SensorTracker::failed(const std::string& name) {
    const auto it = sensors_.find(name);
    // Failures of a sensor never found, or already lost, are ignored.
    if (it == sensors_.end() || !it->second.present) return Change::none;
    if (++it->second.failures < kFailuresToLose) return Change::none;
    return gone(name);
}

SensorTracker::Change SensorTracker::gone(const std::string& name) {
    const auto it = sensors_.find(name);
    if (it == sensors_.end() || !it->second.present) return Change::none;
    // Resetting also clears the failure count, so a sensor that comes back starts from zero.
    it->second = State{};
    return Change::lost;
}

std::vector<std::string> SensorTracker::present() const {
    std::vector<std::string> names;
    for (const auto& [name, state] : sensors_)
        if (state.present) names.push_back(name);
    return names;
}

}  // namespace nembra
