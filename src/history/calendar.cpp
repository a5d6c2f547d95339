/*
 * Converts between calendar dates, day numbers counted from 1970-01-01, storage keys and ISO text,
 * and between UTC seconds and the machine's local time through localTimeAt and utcSecondsAt. Date
 * arithmetic always goes through the day number, so month and year ends need no special handling.
 * A UTC offset is found by reading the local wall clock as if it were UTC and subtracting the real
 * UTC instant.
 */
#include "history/calendar.h"

#include <cstdio>

namespace nembra {

namespace {

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12 because it indexes the table; parseIsoDate only calls this after
    // checking the month.
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

// Reads exactly `width` decimal digits at text[pos].
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t width) {
    // The caller must make sure that pos + width fits in the text; parseIsoDate checks the length
    // of 10 first.
    int value = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

// After Howard Hinnant's days_from_civil and civil_from_days.
std::int64_t dayNumber(const Date& date) {
    // Counts years from March so that the leap day comes last. For 1970-01-01: y=1969, era=4,
    // yearOfEra=369, dayOfYear=306, dayOfEra=135080, and 4*146097+135080-719468 gives 0.
    const std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
    // Floor division, so that years before 0 fall in the era below.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t dayOfYear = (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

Date dateOfDayNumber(std::int64_t days) {
    days += 719468;
    // Shifts the count so that day 0 is 0000-03-01, then splits it into 400-year eras with floor
    // division, as dayNumber does.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day};
}

Date addDays(const Date& date, int days) { return dateOfDayNumber(dayNumber(date) + days); }

int dateKey(const Date& date) { return date.year * 10000 + date.month * 100 + date.day; }

// Undoes dateKey: 20240331 gives 2024, 3 and 31.
Date dateOfKey(int key) { return {key / 10000, key / 100 % 100, key % 100}; }

std::string isoDate(const Date& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

std::optional<Date> parseIsoDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    // The checks short-circuit in this order, so daysInMonth sees only a month from 1 to 12; years
    // before 1970 are rejected.
    if (!year || !month || !day || *year < 1970 || *month < 1 || *month > 12 || *day < 1 ||
        *day > daysInMonth(*year, *month))
        return std::nullopt;
    return Date{*year, *month, *day};
}

Date localDateAt(std::int64_t utcSeconds) { return dateOf(localTimeAt(utcSeconds)); }

std::int64_t utcAtLocal(const Date& date, int hour, int minute) {
    return utcSecondsAt(LocalTime{date.year, date.month, date.day, hour, minute, 0, 0});
}

namespace {

std::int64_t offsetOf(const LocalTime& local, std::int64_t utcSeconds) {
    // The local wall-clock reading counted as seconds since the epoch, minus the true UTC seconds.
    // A local 04:00 at 01:00 UTC gives 10800.
    return dayNumber(dateOf(local)) * 86400 + local.hour * 3600 + local.minute * 60 + local.second - utcSeconds;
}

}  // namespace

std::int64_t utcOffsetAt(std::int64_t utcSeconds) { return offsetOf(localTimeAt(utcSeconds), utcSeconds); }

std::string isoLocalTime(std::int64_t utcSeconds) {
    // Written out by hand: exports make one of these per minute row.
    const LocalTime t = localTimeAt(utcSeconds);
    const std::int64_t offset = offsetOf(t, utcSeconds);
    // The sign is written separately, so an offset of -12600 becomes 210 minutes and then
    // "-03:30".
    const int minutes = static_cast<int>((offset < 0 ? -offset : offset) / 60);
    // The fixed template has 25 characters; put overwrites only the digits, and the returned
    // string leaves out the terminating NUL.
    char text[] = "0000-00-00T00:00:00+00:00";
    const auto put = [&text](std::size_t at, int value, int width) {
        // Fills `width` places from the right with the low digits of the value.
        for (int i = width - 1; i >= 0; --i, value /= 10) text[at + i] = char('0' + value % 10);
    };
    put(0, t.year, 4);
    put(5, t.month, 2);
    put(8, t.day, 2);
    put(11, t.hour, 2);
    put(14, t.minute, 2);
    put(17, t.second, 2);
    text[19] = offset < 0 ? '-' : '+';
    put(20, minutes / 60, 2);
    put(23, minutes % 60, 2);
    return std::string(text, sizeof text - 1);
}

}  // namespace nembra
