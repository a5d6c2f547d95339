// A clock a test sets by UTC seconds, read in the zone the test chose:
// unlike a clock set by local time, it passes through the hour that a clock
// change repeats. Also the zone the history's tests run in.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "core/clock.h"

namespace nembra::test {

// Europe/Kyiv: +02:00 in winter, +03:00 in summer; 2024-03-31 had 23 hours,
// 2024-10-27 had 25.
inline void useKyivTime() {
    ::setenv("TZ", "Europe/Kyiv", 1);
    ::tzset();
}

class UtcClock final : public Clock {
public:
    explicit UtcClock(std::int64_t utc = 0) : utc_(utc) {}

    LocalTime now() const override { return localTimeAt(utc_); }
    std::int64_t utcSeconds() const override { return utc_; }

    void set(std::int64_t utc) { utc_ = utc; }
    void advance(std::int64_t seconds) { utc_ += seconds; }

private:
    std::atomic<std::int64_t> utc_;
};

}  // namespace nembra::test
