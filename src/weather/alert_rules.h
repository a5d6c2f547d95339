// When an alert is due: a time of day that comes once a local day, a limit
// crossed with a hysteresis, and a rate limit per kind of alert. Plain; the
// caller brings the clock's readings.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"

namespace nembra {

// "18:00" or "8:05" as minutes after midnight; none for anything else.
std::optional<int> minuteOfDay(std::string_view text);

// A time of day that is due once a local date: at the first look at or
// after it, up to `lateMinutes` later (a station started late in the evening
// sends no warning meant for 18:00). A clock set back over the time, or a
// day with a clock change, still gives one per date.
class DailyMoment {
public:
    explicit DailyMoment(int minuteOfDay, int lateMinutes = 180) : minute_(minuteOfDay), late_(lateMinutes) {}

    bool due(const LocalTime& now);

private:
    int minute_;
    int late_;
    std::optional<int> lastDate_;  // yyyymmdd of the last time it was due
};

// A reading held against an upper and a lower limit (hundredths). Crossing a
// limit alerts once; the watch re-arms only when the reading is back inside
// by the hysteresis, so a reading that dithers at the limit alerts once.
class ThresholdWatch {
public:
    enum class Crossing { above, below };

    ThresholdWatch(std::optional<std::int32_t> above, std::optional<std::int32_t> below,
                   std::int32_t hysteresis = kDefaultHysteresis)
        : above_(above), below_(below), hysteresis_(hysteresis) {}

    std::optional<Crossing> sample(std::int32_t hundredths);

    static constexpr std::int32_t kDefaultHysteresis = 50;  // 0.5 °C

private:
    std::optional<std::int32_t> above_, below_;
    std::int32_t hysteresis_;
    bool aboveArmed_ = true, belowArmed_ = true;
};

// At most one alert of a kind within `interval` seconds.
class AlertRateLimit {
public:
    explicit AlertRateLimit(std::int64_t intervalSeconds) : interval_(intervalSeconds) {}

    // Whether an alert of `kind` may go out at `utcSeconds`; counts it when it may.
    bool allow(const std::string& kind, std::int64_t utcSeconds);

private:
    std::int64_t interval_;
    std::map<std::string, std::int64_t> last_;
};

}  // namespace nembra
