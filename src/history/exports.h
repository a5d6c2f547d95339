// The exports of /history.csv and /history.json: minute rows and day rows
// of a span of local days, times in local time with their UTC offset,
// texts in UTF-8.
#pragma once

#include <string>
#include <vector>

#include "history/days.h"
#include "history/minutes.h"

namespace nembra {

// CSV with a header line, CR LF line ends (RFC 4180).
std::string minutesCsv(const std::vector<MinuteRow>& rows);
std::string daysCsv(const std::vector<DayRow>& rows);

// {"from":..,"to":..,"minutes":[..]} and {"from":..,"to":..,"days":[..]}.
std::string minutesJson(const Date& from, const Date& to, const std::vector<MinuteRow>& rows);
std::string daysJson(const Date& from, const Date& to, const std::vector<DayRow>& rows);

// The forecast text given at the day's 21:00 capture, in UTF-8; empty when
// there was none.
std::string forecastTextOf(const DayRow& row);

}  // namespace nembra
