/*
 * Supplies the machine's wall clock through Clock and converts between UTC seconds and calendar
 * fields with the C library. localtime_r and gmtime_r feed fromTm, and mktime goes the other way.
 * The text helpers only format a LocalTime they are given with snprintf and never read the clock
 * themselves.
 */
#include "core/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace nembra {

namespace {

class SystemClock final : public Clock {
public:
    LocalTime now() const override;
    std::int64_t utcSeconds() const override;
};

LocalTime SystemClock::now() const {
    using namespace std::chrono;
    const auto now = system_clock::now();
    LocalTime t = localTimeAt(system_clock::to_time_t(now));
    // The millisecond is the remainder of the epoch milliseconds: 12345250 ms gives 250.
    t.millisecond = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return t;
}

std::int64_t SystemClock::utcSeconds() const {
    // Read straight from the system clock rather than through now() and utcSecondsAt, so an hour
    // repeated by a clock change cannot shift the result.
    return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
}

}  // namespace

std::int64_t Clock::utcSeconds() const { return utcSecondsAt(now()); }

namespace {

LocalTime fromTm(const std::tm& tm) {
    LocalTime t;
    // tm counts years from 1900 and months from 0, hence the shifts, which utcSecondsAt undoes.
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    return t;
}

}  // namespace

LocalTime localTimeAt(std::int64_t utcSeconds) {
    const std::time_t seconds = static_cast<std::time_t>(utcSeconds);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    return fromTm(tm);
}

LocalTime utcCalendarAt(std::int64_t utcSeconds) {
    const std::time_t seconds = static_cast<std::time_t>(utcSeconds);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    return fromTm(tm);
}

std::int64_t utcSecondsAt(const LocalTime& t) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;  // whichever applies then
    // mktime normalises out-of-range fields (minute 60 rolls into the next hour) and returns -1
    // when the time cannot be represented.
    return std::mktime(&tm);
}

const Clock& systemClock() {
    // Built on the first call; the initialisation of a function-local static is thread-safe.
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
    // year % 100 keeps two digits, and the millisecond pads to three, so 5 ms shows as .005.
    std::snprintf(buf, sizeof buf, "[%02d:%02d:%02d %02d:%02d:%02d.%03d] ", date.day, date.month, date.year % 100,
                  time.hour, time.minute, time.second, time.millisecond);
    return buf;
}

}  // namespace nembra
