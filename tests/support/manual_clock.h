// A clock a test sets by hand.
#pragma once

#include <atomic>
#include <mutex>

#include "core/clock.h"

namespace nembra::test {

class ManualClock final : public Clock {
public:
    explicit ManualClock(LocalTime start = {}) : now_(start) {}

    LocalTime now() const override {
        std::lock_guard guard(mutex_);
        return now_;
    }

    void set(const LocalTime& t) {
        std::lock_guard guard(mutex_);
        now_ = t;
    }

    // The same day at the given time of day.
    void setTime(int hour, int minute, int second = 0) {
        std::lock_guard guard(mutex_);
        now_.hour = hour;
        now_.minute = minute;
        now_.second = second;
    }

private:
    mutable std::mutex mutex_;
    LocalTime now_;
};

}  // namespace nembra::test
