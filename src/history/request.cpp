#include "history/request.h"

#include <optional>
#include <utility>
#include <vector>

namespace nembra {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] != '%') {
            out += text[i];
        } else if (i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out += char(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

using Parameters = std::vector<std::pair<std::string, std::string>>;

std::variant<Parameters, RefusedQuery> parameters(std::string_view query) {
    Parameters found;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        const auto name = percentDecoded(pair.substr(0, eq));
        const auto value = percentDecoded(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        if (!name || !value) return RefusedQuery{400, "bad percent-encoding in the query"};
        for (const auto& [seen, _] : found)
            if (seen == *name) return RefusedQuery{400, "parameter " + *name + " given twice"};
        found.emplace_back(*name, *value);
    }
    return found;
}

struct Target {
    std::string_view path, query;
};

std::optional<Target> requestTarget(std::string_view request, bool& headOnly, RefusedQuery& refused) {
    const std::string_view line = request.substr(0, request.find_first_of("\r\n"));
    const std::size_t space = line.find(' ');
    const std::size_t second = space == std::string_view::npos ? space : line.find(' ', space + 1);
    if (second == std::string_view::npos || line.substr(second + 1).rfind("HTTP/", 0) != 0) {
        refused = {400, "bad request line"};
        return std::nullopt;
    }
    const std::string_view method = line.substr(0, space);
    if (method != "GET" && method != "HEAD") {
        refused = {405, "only GET and HEAD"};
        return std::nullopt;
    }
    headOnly = method == "HEAD";
    const std::string_view target = line.substr(space + 1, second - space - 1);
    const std::size_t question = target.find('?');
    return Target{target.substr(0, question),
                  question == std::string_view::npos ? std::string_view() : target.substr(question + 1)};
}

std::optional<RefusedQuery> applyExportParameters(const Parameters& given, HistoryQuery& query, const Date& today) {
    std::optional<Date> from, to;
    bool daily = false;
    for (const auto& [name, value] : given) {
        if (name == "from" || name == "to") {
            const auto date = parseIsoDate(value);
            if (!date) return RefusedQuery{400, name + " is not a date (YYYY-MM-DD)"};
            (name == "from" ? from : to) = date;
        } else if (name == "daily") {
            if (value != "0" && value != "1") return RefusedQuery{400, "daily is 0 or 1"};
            daily = value == "1";
        } else {
            return RefusedQuery{400, "unknown parameter " + name};
        }
    }
    query.to = to.value_or(today);
    query.from = from.value_or(query.to);
    if (query.from > query.to) return RefusedQuery{400, "from is after to"};
    if (daily) {
        query.route = query.route == Route::minutesCsv ? Route::daysCsv : Route::daysJson;
    } else if (dayNumber(query.to) - dayNumber(query.from) >= kMaxMinuteExportDays) {
        return RefusedQuery{400, "at most " + std::to_string(kMaxMinuteExportDays) +
                                     " days of minute rows at once; daily=1 gives day rows"};
    }
    return std::nullopt;
}

std::optional<Route> routeOf(std::string_view path) {
    if (path == "/") return Route::page;
    if (path == "/history.csv") return Route::minutesCsv;
    if (path == "/history.json") return Route::minutesJson;
    if (path == "/metrics") return Route::metrics;
    return std::nullopt;
}

}  // namespace

std::variant<HistoryQuery, RefusedQuery> parseQuery(std::string_view request, const Date& today) {
    HistoryQuery query;
    RefusedQuery refused;
    const auto target = requestTarget(request, query.headOnly, refused);
    if (!target) return refused;
    const auto route = routeOf(target->path);
    if (!route) return RefusedQuery{404, "no such page"};
    query.route = *route;
    auto given = parameters(target->query);
    if (auto* bad = std::get_if<RefusedQuery>(&given)) return *bad;
    const auto& list = std::get<Parameters>(given);
    if (query.route == Route::page || query.route == Route::metrics) {
        if (!list.empty()) return RefusedQuery{400, "unknown parameter " + list.front().first};
        return query;
    }
    if (auto bad = applyExportParameters(list, query, today)) return *bad;
    return query;
}

}  // namespace nembra
