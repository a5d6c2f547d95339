// Local date and time as the station formats them. The formatting is plain
// logic; only localNow() reads the clock.
#pragma once

#include <string>

namespace nembra {

struct LocalTime {
    int year = 2000;   // four digits
    int month = 1;     // 1..12
    int day = 1;       // 1..31
    int hour = 0;      // 0..23
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

LocalTime localNow();

// The long time format of the Russian locale: hour without leading zero, "9:05:07".
std::string longTimeText(const LocalTime& t);

// "hh:nn:ss", every field two digits: "09:05:07".
std::string clockText(const LocalTime& t);

// The stamp that opens a status post: "[14:12:11 09:05:03.250] ".
std::string statusStamp(const LocalTime& date, const LocalTime& time);

}  // namespace nembra
