// Local date and time as the station reads and formats them. Everything that
// needs the time of day asks a Clock, so tests can set it; the formatting is
// plain logic.
#pragma once

#include <cstdint>
#include <string>

namespace nembra {

struct LocalTime {
    int year = 2000;  // four digits
    int month = 1;    // 1..12
    int day = 1;      // 1..31
    int hour = 0;     // 0..23
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // The local time now. Any thread.
    virtual LocalTime now() const = 0;
    // Seconds since 1970-01-01 00:00 UTC now, unambiguous across clock
    // changes. Any thread. By default now() read in the machine's time zone,
    // so a clock set by hand moves it too.
    virtual std::int64_t utcSeconds() const;
};

// The machine's wall clock in its time zone. Stateless, shared by every station.
const Clock& systemClock();

// The machine's time zone (TZ): the local time of a UTC instant (no
// milliseconds), and the UTC instant of a local time; a local time that a
// clock change skips or repeats is read as the zone's rules decide.
LocalTime localTimeAt(std::int64_t utcSeconds);
std::int64_t utcSecondsAt(const LocalTime& t);

// The date and time of day of a UTC instant in UTC itself (no
// milliseconds), whatever the machine's time zone: for what peers want in
// UTC (the weather networks, ISO 8601 times).
LocalTime utcCalendarAt(std::int64_t utcSeconds);

// The long time format of the Russian locale: hour without leading zero, "9:05:07".
std::string longTimeText(const LocalTime& t);

// "hh:nn:ss", every field two digits: "09:05:07".
std::string clockText(const LocalTime& t);

// The stamp that opens a status post: "[14:12:11 09:05:03.250] ".
std::string statusStamp(const LocalTime& date, const LocalTime& time);

}  // namespace nembra
