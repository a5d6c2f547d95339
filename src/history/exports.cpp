/*
 * Builds the CSV and JSON exports of minute rows and day rows. For minute rows, appendMinuteFields
 * writes the row's four numbers, each after its separator from a five-entry table, so one loop
 * serves both formats. Day rows are joined field by field: a missing value becomes an empty CSV
 * field or a JSON null. The JSON forms open with the span's from and to, and leave the object open
 * for the array that follows. The forecast text is converted from CP1251 to UTF-8 before it is
 * quoted.
 */
#include "history/exports.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "core/cp1251.h"
#include "history/markup.h"
#include "weather/forecast.h"

namespace nembra {

namespace {

void appendInteger(std::string& out, std::int64_t value) {
    char digits[24];
    // to_chars writes no terminator, and ptr marks the end of the digits; 24 chars hold any int64,
    // so the conversion cannot run out of room.
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// The four values, each after its separator: ",", or "\"min\":" and the like.
void appendMinuteFields(std::string& out, const MinuteRow& row, const std::string_view (&before)[5]) {
    // For example, lo -3, hi 2, last 1 and count 60 in CSV give ",-3,2,1,60\r\n" after the time.
    const std::int32_t values[] = {row.lo, row.hi, row.last, row.count};
    for (int i = 0; i < 4; ++i) {
        out += before[i];
        appendInteger(out, values[i]);
    }
    // The fifth entry ends the row: a CR LF line end in CSV, the closing brace in JSON.
    out += before[4];
}

constexpr std::string_view kCsvFields[5] = {",", ",", ",", ",", "\r\n"};
// The first entry closes the time string that the caller opened with a quote.
constexpr std::string_view kJsonFields[5] = {"\",\"min\":", ",\"max\":", ",\"last\":", ",\"count\":", "}"};

std::string csvNumber(const std::optional<std::int32_t>& value) {
    // An absent value is an empty CSV field.
    return value ? std::to_string(*value) : std::string();
}

std::string jsonNumber(const std::optional<std::int32_t>& value) {
    return value ? std::to_string(*value) : std::string("null");
}

// "hit", "miss", or nothing while the verdict is open.
const char* verdictText(const DayRow& row) {
    switch (verdictOf(row)) {
        case Verdict::hit: return "hit";
        case Verdict::miss: return "miss";
        // Any other verdict gives nullptr, which callers write as an empty field or null.
        default: return nullptr;
    }
}

std::string csvText(const std::string& text) {
    // An empty text stays unquoted, so a day without a forecast leaves an empty field.
    if (text.empty()) return text;
    std::string out = "\"";
    // Inner quotes are doubled: a"b becomes "a""b".
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string spanJson(const Date& from, const Date& to) {
    // The trailing comma leaves the object open for the array key the caller appends.
    return "{\"from\":\"" + isoDate(from) + "\",\"to\":\"" + isoDate(to) + "\",";
}

}  // namespace

std::string forecastTextOf(const DayRow& row) {
    const auto level = forecastLevelOf(row);
    // Without a forecast level the text is empty, which the exports turn into an empty field or
    // null.
    return level ? cp1251ToUtf8(frostLevelText(*level)) : std::string();
}

std::string minutesCsv(const std::vector<MinuteRow>& rows) {
    std::string out = "time,min,max,last,count\r\n";
    // This is only a capacity hint of about 48 bytes a row; longer rows still fit.
    out.reserve(out.size() + rows.size() * 48);
    for (const MinuteRow& row : rows) {
        out += isoLocalTime(row.start);
        appendMinuteFields(out, row, kCsvFields);
    }
    return out;
}

std::string minutesJson(const Date& from, const Date& to, const std::vector<MinuteRow>& rows) {
    std::string out = spanJson(from, to) + "\"minutes\":[";
    out.reserve(out.size() + rows.size() * 80);
    for (const MinuteRow& row : rows) {
        // Each row ends with "}", so the last char is "[" only before the first row, which
        // therefore gets no leading comma.
        out += out.back() == '[' ? "{\"time\":\"" : ",{\"time\":\"";
        out += isoLocalTime(row.start);
        appendMinuteFields(out, row, kJsonFields);
    }
    return out + "]}";
}

std::string daysCsv(const std::vector<DayRow>& rows) {
    std::string out = "date,min,max,t13,t21,forecast,frost_forecast,night_min,verdict\r\n";
    for (const DayRow& row : rows) {
        const auto level = forecastLevelOf(row);
        const char* verdict = verdictText(row);
        out += isoDate(row.day) + ',' + csvNumber(row.lo) + ',' + csvNumber(row.hi) + ',' + csvNumber(row.t13) + ',' +
               csvNumber(row.t21) + ',' + csvText(forecastTextOf(row)) + ',' +
               (level ? (forecastsFrost(*level) ? "1" : "0") : "") + ',' + csvNumber(row.nightLo) + ',' +
               (verdict ? verdict : "") + "\r\n";
    }
    return out;
}

std::string daysJson(const Date& from, const Date& to, const std::vector<DayRow>& rows) {
    std::string out = spanJson(from, to) + "\"days\":[";
    for (const DayRow& row : rows) {
        const auto level = forecastLevelOf(row);
        const std::string forecast = forecastTextOf(row);
        const char* verdict = verdictText(row);
        if (out.back() != '[') out += ',';
        out += "{\"date\":\"" + isoDate(row.day) + "\",\"min\":" + jsonNumber(row.lo) +
               ",\"max\":" + jsonNumber(row.hi) + ",\"t13\":" + jsonNumber(row.t13) +
               ",\"t21\":" + jsonNumber(row.t21) +
               ",\"forecast\":" + (forecast.empty() ? std::string("null") : jsonStringLiteral(forecast)) +
               ",\"frost_forecast\":" + (level ? (forecastsFrost(*level) ? "true" : "false") : "null") +
               ",\"night_min\":" + jsonNumber(row.nightLo) +
               ",\"verdict\":" + (verdict ? "\"" + std::string(verdict) + "\"" : std::string("null")) + "}";
    }
    return out + "]}";
}

}  // namespace nembra
