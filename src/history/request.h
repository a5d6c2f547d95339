// What a request on the history port asks of the history, read from its
// request line.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "history/calendar.h"
#include "history/units.h"
#include "http/request.h"

namespace nembra {

enum class Route { page, minutesCsv, minutesJson, daysCsv, daysJson, sensorsJson };

struct HistoryQuery {
    Route route = Route::page;
    bool headOnly = false;      // HEAD: the head of the answer without its body
    Date from, to;              // local days, both included (exports only)
    Unit unit = Unit::celsius;  // the page's (mode=1: °C, mode=2: °F, as on the thermometer page)
    std::string sensor;         // the minute exports': this sensor's series; empty: the shown reading's

    bool operator==(const HistoryQuery&) const = default;
};

using RefusedQuery = RefusedRequest;

// The most local days of minute rows one export gives; longer spans take
// the daily rows (daily=1). A month of minutes is about 2.7 MB of CSV.
inline constexpr int kMaxMinuteExportDays = 31;

// "/history.csv" and "/history.json" take from and to (YYYY-MM-DD, local
// days, both included; a missing to is today, a missing from is to) and
// daily=1 for the day rows, or sensor=NAME for that sensor's minute rows in
// hundredths (day rows are the shown reading's only); "/sensors.json" lists
// the sensors and takes nothing; "/" takes mode (1: °C, 2: °F) and nothing
// else. Any other path is a 404 (/metrics belongs to the station, see
// http/station_site.h).
std::variant<HistoryQuery, RefusedQuery> parseQuery(std::string_view request, const Date& today);

}  // namespace nembra
