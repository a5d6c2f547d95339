// What a request line asks of the history port, and what it is refused.
#include <gtest/gtest.h>

#include "history/request.h"

namespace nembra {
namespace {

// This fixed day is passed to parseQuery as today, and a missing from or to falls back to it.
const Date today{2024, 3, 30};

// query lists the HistoryQuery fields in the order route, head, from, to, unit, sensor. Its
// defaults are a one-day GET in Celsius without a sensor.
HistoryQuery query(Route route, Date from = today, Date to = today, bool head = false, Unit unit = Unit::celsius,
                   std::string sensor = {}) {
    return {route, head, from, to, unit, std::move(sensor)};
}

// from alone gives from..today, to alone gives to..to, and neither gives today..today. The page
// and sensors.json carry empty dates. %32 percent-decodes to the digit 2, so %32024-01-01 reads as
// 2024-01-01. Empty pairs from a trailing && are skipped, and daily=0 asks for minute rows as no
// daily does.
TEST(HistoryRequest, PathsAndParametersMakeTheQuery) {
    const struct {
        const char* request;
        HistoryQuery expected;
    } cases[] = {
        // The page has no days.
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", query(Route::page, {}, {})},
        {"HEAD / HTTP/1.0\r\n\r\n", query(Route::page, {}, {}, true)},
        // The thermometer page's unit switch.
        {"GET /?mode=2 HTTP/1.0\r\n\r\n", query(Route::page, {}, {}, false, Unit::fahrenheit)},
        {"GET /?mode=1 HTTP/1.0\r\n\r\n", query(Route::page, {}, {}, false, Unit::celsius)},
        {"GET /history.csv HTTP/1.0\r\n\r\n", query(Route::minutesCsv)},
        {"GET /history.json?from=2024-03-01&to=2024-03-31 HTTP/1.0\r\n",
         query(Route::minutesJson, {2024, 3, 1}, {2024, 3, 31})},
        {"GET /history.csv?to=2024-03-02 HTTP/1.0\r\n", query(Route::minutesCsv, {2024, 3, 2}, {2024, 3, 2})},
        {"GET /history.csv?from=2024-03-28 HTTP/1.0\r\n", query(Route::minutesCsv, {2024, 3, 28}, today)},
        {"GET /history.json?daily=1&from=2014-01-01 HTTP/1.0\r\n", query(Route::daysJson, {2014, 1, 1}, today)},
        {"GET /history.csv?daily=1&from=%32024-01-01&to=2024-02-01 HTTP/1.0\r\n",
         query(Route::daysCsv, {2024, 1, 1}, {2024, 2, 1})},
        {"GET /history.csv?daily=0&from=2024-03-01&to=2024-03-31&& HTTP/1.0\r\n",
         query(Route::minutesCsv, {2024, 3, 1}, {2024, 3, 31})},
        // One sensor's series; the list of the sensors.
        {"GET /history.csv?sensor=w1-28-0316a279d6ff&from=2024-03-29 HTTP/1.0\r\n",
         query(Route::minutesCsv, {2024, 3, 29}, today, false, Unit::celsius, "w1-28-0316a279d6ff")},
        {"GET /history.json?sensor=temper-1-1.2-internal HTTP/1.0\r\n",
         query(Route::minutesJson, today, today, false, Unit::celsius, "temper-1-1.2-internal")},
        {"GET /sensors.json HTTP/1.0\r\n", query(Route::sensorsJson, {}, {})},
    };
    for (const auto& c : cases) {
        const auto parsed = parseQuery(c.request, today);
        // gtest builds the message after << only when the assertion fails, so
        // std::get<RefusedQuery> runs only when the variant holds one.
        ASSERT_TRUE(std::holds_alternative<HistoryQuery>(parsed)) << c.request << std::get<RefusedQuery>(parsed).reason;
        EXPECT_EQ(std::get<HistoryQuery>(parsed), c.expected) << c.request;
    }
}

// Each refusal carries its status and the text sent to the client. Parameters are checked per
// route: mode only on the page, sensor only on the exports and never with daily=1. A known path
// with a trailing slash is 404. A line without an HTTP version, or an empty one, is a bad request
// line. The minute-row limit refuses a 32-day inclusive span, one over the 31 allowed.
TEST(HistoryRequest, BadValuesUnknownPathsAndOtherMethodsAreRefused) {
    const struct {
        const char* request;
        RefusedQuery expected;
    } cases[] = {
        {"GET /history.csv?from=2024-02-30 HTTP/1.0\r\n", {400, "from is not a date (YYYY-MM-DD)"}},
        {"GET /history.csv?to=yesterday HTTP/1.0\r\n", {400, "to is not a date (YYYY-MM-DD)"}},
        {"GET /history.csv?from=2024-03-02&to=2024-03-01 HTTP/1.0\r\n", {400, "from is after to"}},
        {"GET /history.csv?from=2024-01-01&to=2024-02-01 HTTP/1.0\r\n",
         {400, "at most 31 days of minute rows at once; daily=1 gives day rows"}},
        {"GET /history.csv?daily=yes HTTP/1.0\r\n", {400, "daily is 0 or 1"}},
        {"GET /history.csv?limit=5 HTTP/1.0\r\n", {400, "unknown parameter limit"}},
        {"GET /history.csv?from=2024-03-01&from=2024-03-02 HTTP/1.0\r\n", {400, "parameter from given twice"}},
        {"GET /history.csv?from=%zz HTTP/1.0\r\n", {400, "bad percent-encoding in the query"}},
        {"GET /?refresh=1 HTTP/1.0\r\n", {400, "unknown parameter refresh"}},
        {"GET /?mode=3 HTTP/1.0\r\n", {400, "mode is 1 or 2"}},
        {"GET /?mode=2&mode=1 HTTP/1.0\r\n", {400, "parameter mode given twice"}},
        {"GET /history.csv?mode=2 HTTP/1.0\r\n", {400, "unknown parameter mode"}},
        {"GET /history.csv?sensor=a/b HTTP/1.0\r\n", {400, "sensor is a sensor's name ([A-Za-z0-9._-])"}},
        {"GET /history.csv?sensor= HTTP/1.0\r\n", {400, "sensor is a sensor's name ([A-Za-z0-9._-])"}},
        {"GET /history.json?sensor=x&daily=1 HTTP/1.0\r\n",
         {400, "day rows are the shown reading's only; a sensor gives minute rows"}},
        {"GET /?sensor=x HTTP/1.0\r\n", {400, "unknown parameter sensor"}},
        {"GET /sensors.json?sensor=x HTTP/1.0\r\n", {400, "unknown parameter sensor"}},
        {"GET /favicon.ico HTTP/1.0\r\n", {404, "no such page"}},
        {"GET /history.csv/ HTTP/1.0\r\n", {404, "no such page"}},
        {"GET /metrics HTTP/1.0\r\n", {404, "no such page"}},  // the station's, not the history's
        {"POST /metrics HTTP/1.0\r\n", {405, "only GET and HEAD"}},
        {"GET /\r\n", {400, "bad request line"}},
        {"", {400, "bad request line"}},
    };
    for (const auto& c : cases) {
        const auto parsed = parseQuery(c.request, today);
        ASSERT_TRUE(std::holds_alternative<RefusedQuery>(parsed)) << c.request;
        EXPECT_EQ(std::get<RefusedQuery>(parsed), c.expected) << c.request;
    }
}

}  // namespace
}  // namespace nembra
