#include "core/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace nembra {

namespace {

class SystemClock final : public Clock {
public:
    LocalTime now() const override;
};

LocalTime SystemClock::now() const {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.millisecond = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return t;
}

}  // namespace

const Clock& systemClock() {
    static const SystemClock clock;
    return clock;
}

std::string longTimeText(const LocalTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}

std::string clockText(const LocalTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}

std::string statusStamp(const LocalTime& date, const LocalTime& time) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "[%02d:%02d:%02d %02d:%02d:%02d.%03d] ", date.day, date.month,
                  date.year % 100, time.hour, time.minute, time.second, time.millisecond);
    return buf;
}

}  // namespace nembra
