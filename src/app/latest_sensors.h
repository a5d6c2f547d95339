// The latest list of sensors, heard on the main thread and read by the tick
// (the tray tip) and the main thread (the notice): a copy under a lock.
#pragma once

#include <mutex>

#include "core/station_observer.h"

namespace nembra {

class LatestSensors final : public StationObserver {
public:
    void onSensors(const SensorList& sensors) override {
        std::lock_guard guard(mutex_);
        sensors_ = sensors;
    }

    // Any thread.
    SensorList copy() const {
        std::lock_guard guard(mutex_);
        return sensors_;
    }

private:
    mutable std::mutex mutex_;  // guards sensors_
    SensorList sensors_;
};

}  // namespace nembra
