/*
 * Turns a raw request into a HistoryQuery or a refusal. The request line is read, its path mapped
 * to a route (any other path is a 404), and its parameters parsed. The page takes only mode,
 * sensors.json takes none, and the exports take from, to, sensor and daily. Every other refusal is
 * a 400 whose message names the bad parameter or rule.
 */
#include "history/request.h"

#include <algorithm>
#include <optional>

namespace nembra {

namespace {

bool isSensorName(const std::string& name) {
    // Accepts 1 to 200 ASCII letters, digits, '.', '_' or '-'. An empty name or any other byte is
    // refused.
    return !name.empty() && name.size() <= 200 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

std::optional<RefusedQuery> applyExportParameters(const QueryParameters& given, HistoryQuery& query,
                                                  const Date& today) {
    std::optional<Date> from, to;
    bool daily = false;
    for (const auto& [name, value] : given) {
        if (name == "from" || name == "to") {
            const auto date = parseIsoDate(value);
            if (!date) return RefusedQuery{400, name + " is not a date (YYYY-MM-DD)"};
            (name == "from" ? from : to) = date;
        } else if (name == "sensor") {
            if (!isSensorName(value)) return RefusedQuery{400, "sensor is a sensor's name ([A-Za-z0-9._-])"};
            query.sensor = value;
        } else if (name == "daily") {
            if (value != "0" && value != "1") return RefusedQuery{400, "daily is 0 or 1"};
            daily = value == "1";
        } else {
            return RefusedQuery{400, "unknown parameter " + name};
        }
    }
    // With neither date given, both are today. With only from, to is today, so a from after today
    // is refused just below.
    query.to = to.value_or(today);
    query.from = from.value_or(query.to);
    if (query.from > query.to) return RefusedQuery{400, "from is after to"};
    // Checked before the route switch, so sensor with daily=1 is refused whatever the order of the
    // parameters.
    if (daily && !query.sensor.empty())
        return RefusedQuery{400, "day rows are the shown reading's only; a sensor gives minute rows"};
    if (daily) {
        // daily switches the CSV route to day-row CSV and the JSON route to day-row JSON. Day rows
        // have no span limit.
        query.route = query.route == Route::minutesCsv ? Route::daysCsv : Route::daysJson;
    } else if (dayNumber(query.to) - dayNumber(query.from) >= kMaxMinuteExportDays) {
        return RefusedQuery{400, "at most " + std::to_string(kMaxMinuteExportDays) +
                                     " days of minute rows at once; daily=1 gives day rows"};
    }
    return std::nullopt;
}

std::optional<RefusedQuery> applyPageParameters(const QueryParameters& given, HistoryQuery& query) {
    for (const auto& [name, value] : given) {
        if (name != "mode") return RefusedQuery{400, "unknown parameter " + name};
        if (value != "1" && value != "2") return RefusedQuery{400, "mode is 1 or 2"};
        // A repeated mode keeps the last one, and no mode leaves °C.
        query.unit = value == "2" ? Unit::fahrenheit : Unit::celsius;
    }
    return std::nullopt;
}

std::optional<Route> routeOf(std::string_view path) {
    if (path == "/") return Route::page;
    if (path == "/sensors.json") return Route::sensorsJson;
    if (path == "/history.csv") return Route::minutesCsv;
    if (path == "/history.json") return Route::minutesJson;
    return std::nullopt;
}

}  // namespace

std::variant<HistoryQuery, RefusedQuery> parseQuery(std::string_view request, const Date& today) {
    const auto line = readRequestLine(request);
    if (const auto* refused = std::get_if<RefusedRequest>(&line)) return *refused;
    const auto& asked = std::get<RequestLine>(line);
    HistoryQuery query;
    query.headOnly = asked.headOnly;
    const auto route = routeOf(asked.path);
    if (!route) return RefusedQuery{404, "no such page"};
    query.route = *route;
    auto given = queryParameters(asked.query);
    if (auto* bad = std::get_if<RefusedRequest>(&given)) return *bad;
    const auto& list = std::get<QueryParameters>(given);
    if (query.route == Route::sensorsJson) {
        // Only the first parameter is named, however many are given.
        if (!list.empty()) return RefusedQuery{400, "unknown parameter " + list.front().first};
        return query;
    }
    // At this point the route can only be the page or a minute export, since the day routes come
    // from applyExportParameters itself.
    if (auto bad =
            query.route == Route::page ? applyPageParameters(list, query) : applyExportParameters(list, query, today))
        return *bad;
    return query;
}

}  // namespace nembra
