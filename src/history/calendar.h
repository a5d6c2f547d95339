// Dates of the local calendar and the instants that bound them. The history
// keeps every time as UTC seconds; days, nights and labels are local, so a
// day with a clock change has 23 or 25 hours. The time zone is the machine's
// (core/clock.h).
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"

namespace nembra {

struct Date {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31

    auto operator<=>(const Date&) const = default;
};

// Days since 1970-01-01 and back (proleptic Gregorian calendar).
std::int64_t dayNumber(const Date& date);
Date dateOfDayNumber(std::int64_t days);
Date addDays(const Date& date, int days);

// 20240331 for 2024-03-31: how a day is keyed in storage.
int dateKey(const Date& date);
Date dateOfKey(int key);

// "2024-03-31"; parsing takes exactly that form of a real date.
std::string isoDate(const Date& date);
std::optional<Date> parseIsoDate(std::string_view text);

inline Date dateOf(const LocalTime& t) { return {t.year, t.month, t.day}; }

// The local date of a UTC instant, and the UTC instant of a local time of day.
Date localDateAt(std::int64_t utcSeconds);
std::int64_t utcAtLocal(const Date& date, int hour, int minute = 0);

// Seconds east of UTC at a UTC instant.
std::int64_t utcOffsetAt(std::int64_t utcSeconds);

// "2024-03-31T04:00:00+03:00": the local time with its offset.
std::string isoLocalTime(std::int64_t utcSeconds);

}  // namespace nembra
