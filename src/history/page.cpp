/*
 * Builds the whole history page as one HTML string: historyPage appends the header with the live
 * reading and tonight's forecast, then extremes, records, the charts already rendered as SVG, the
 * days table with the hit rate, the frost sections, uploads, export links and the per-sensor
 * charts, in that order. Station texts arrive in Windows-1251 and are converted to UTF-8, then
 * escaped, before they enter the markup. todaysCapture serves both the forecast line and callers
 * outside, joining live captures with stored day rows.
 */
#include "history/page.h"

#include <cstdio>
#include <optional>

#include "core/cp1251.h"
#include "history/exports.h"
#include "history/markup.h"
#include "history/summary_html.h"
#include "weather/forecast.h"

namespace nembra {

namespace {

// The hover rectangles under .hv are transparent and darken under the pointer with CSS alone; the
// empty data: icon keeps the browser from asking the server for a favicon.
constexpr std::string_view kHead =
    "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
    "<title>История термометра</title><link rel=\"icon\" href=\"data:,\"><style>"
    "body{margin:0 auto;max-width:960px;padding:0 12px 24px;font:15px/1.4 sans-serif;color:#222;background:#fafafa}"
    "h1{font-size:2.4em;margin:.3em 0 0}h2{font-size:1.1em;margin:1.2em 0 .3em}p{margin:.3em 0}"
    "svg{display:block;width:100%;height:auto;background:#fff;border:1px solid #ddd}"
    "svg text{font-size:13px;fill:#555}.yl{text-anchor:end}.xl,.none{text-anchor:middle}"
    ".grid,.tick{stroke:#eee;stroke-width:1}.zero{stroke:#36c;stroke-width:1.5}"
    ".band{fill:#f4b183;fill-opacity:.55;stroke:none}.line{fill:none;stroke:#c0392b;stroke-width:1.5}"
    ".dot{fill:#c0392b}.scroll{overflow-x:auto}table{border-collapse:collapse;width:100%}"
    "th,td{padding:4px 6px;border-bottom:1px solid #ddd;text-align:right}th:nth-child(4),td:nth-child(4){"
    "text-align:left}.hit{color:#1e7b34}.miss{color:#b02a1a}.muted{color:#777}"
    ".hv rect{y:8px;height:170px;fill:#000;fill-opacity:0}.hv rect:hover{fill-opacity:.08}"
    ".ext td:first-child,.ext th:first-child{text-align:left}small{color:#777;white-space:nowrap}"
    "nav{float:right;margin-top:1em}"
    "</style></head><body>";

// A missing value shows as a dash rather than a number.
std::string number(const std::optional<std::int32_t>& value, Unit unit) {
    return value ? degrees(*value, unit) : std::string("—");
}

// The other unit is a link, as the thermometer page's radio buttons are a
// form: a query parameter, no script.
std::string unitSwitch(Unit unit) {
    // mode=1 selects Celsius and mode=2 Fahrenheit; the unit in use is bold, not a link.
    return unit == Unit::fahrenheit ? "<nav><a href=\"/?mode=1\">°C</a> · <b>°F</b></nav>"
                                    : "<nav><b>°C</b> · <a href=\"/?mode=2\">°F</a></nav>";
}

// The reading only while a thermometer gives one: the station's 0 before
// the first report, or the last one of an unplugged thermometer, is no reading.
std::string readingText(const PageData& data) {
    const LiveState& live = data.live;
    if (!live.status.sensorPresent || !live.readingSeen) return "—";
    return temperatureValue(live.readings.curTemp, data.unit) + " " + unitSign(data.unit);
}

// The forecast only from today's own two captures.
std::string forecastLine(const PageData& data) {
    // Both captures must be today's; with either missing the forecast reads as unknown and the
    // missing time shows a dash.
    const auto t13 = todaysCapture(data, 13), t21 = todaysCapture(data, 21);
    const std::string forecast =
        t13 && t21 ? escapeHtml(cp1251ToUtf8(frostForecast(*t13, *t21))) : std::string("неизвестен");
    return "<p>Прогноз на ночь (13:00 " + number(t13, data.unit) + ", 21:00 " + number(t21, data.unit) +
           "): " + forecast + "</p>";
}

std::string currentSection(const PageData& data) {
    // The sensor and module names come from the device in Windows-1251, so they are converted and
    // escaped like the forecast.
    return "<header>" + unitSwitch(data.unit) + "<h1>" + readingText(data) + "</h1><p>" +
           escapeHtml(cp1251ToUtf8(data.live.status.sensor)) + " · " +
           escapeHtml(cp1251ToUtf8(data.live.status.module)) + " · " + localStamp(data.nowUtc) + "</p>" +
           forecastLine(data) + "</header>";
}

std::string verdictCell(const DayRow& row) {
    // Any verdict other than hit or miss shows as a muted dash.
    switch (verdictOf(row)) {
        case Verdict::hit: return "<td class=\"hit\">да</td>";
        case Verdict::miss: return "<td class=\"miss\">нет</td>";
        default: return "<td class=\"muted\">—</td>";
    }
}

std::string daysSection(const PageData& data) {
    std::string out = "<section><h2>Последние " + std::to_string(kTableDays) +
                      " дней</h2><div class=\"scroll\"><table><tr><th>День</th><th>Мин</th><th>Макс</th>"
                      "<th>Прогноз в 21:00</th><th>Ночью мин</th><th>Оправдался</th></tr>";
    for (const DayRow& row : data.days) {
        const std::string forecast = forecastTextOf(row);
        char day[16];
        // Day and month only, e.g. "05.03"; the year is left out.
        std::snprintf(day, sizeof day, "%02d.%02d", row.day.day, row.day.month);
        // An empty forecast text shows a dash; a non-empty one is escaped.
        out += "<tr><td>" + std::string(day) + "</td><td>" + number(row.lo, data.unit) + "</td><td>" +
               number(row.hi, data.unit) + "</td><td>" + (forecast.empty() ? "—" : escapeHtml(forecast)) + "</td><td>" +
               number(row.nightLo, data.unit) + "</td>" + verdictCell(row) + "</tr>";
    }
    out += "</table></div>";
    const HitRate& rate = data.hitRate;
    // With no scored night the percentage is not computed, which keeps the division below from
    // having zero in its denominator.
    if (rate.nights == 0) {
        out += "<p class=\"muted\">Ещё нет ночи, для которой есть и прогноз в 21:00, и наблюдение.</p>";
    } else {
        // "из 1 ночи", "из 21 ночи", but "из 2 ночей", "из 11 ночей".
        const bool one = rate.nights % 10 == 1 && rate.nights % 100 != 11;
        // The percentage is rounded half up in integers, (hits*200 + nights) / (2*nights): 2 hits
        // of 3 nights give 403/6 = 67.
        out += "<p>Прогноз заморозков оправдался в " + std::to_string(rate.hits) + " из " +
               std::to_string(rate.nights) + (one ? " ночи (" : " ночей (") +
               std::to_string((rate.hits * 200 + rate.nights) / (2 * rate.nights)) + " %) за всё хранимое время.</p>";
    }
    return out + "</section>";
}

std::string exportLinks(const PageData& data) {
    const Date today = localDateAt(data.nowUtc);
    // The week spans seven days, today and the six before, and the year link goes back 365 days;
    // the ampersands are written as &amp; because they sit inside an attribute.
    const std::string week = "from=" + isoDate(addDays(today, -6)) + "&amp;to=" + isoDate(today);
    const std::string year = "from=" + isoDate(addDays(today, -365)) + "&amp;to=" + isoDate(today);
    return "<footer><h2>Данные</h2><p>Минуты за неделю: <a href=\"/history.csv?" + week +
           "\">CSV</a>, <a href=\"/history.json?" + week +
           "\">JSON</a>. По дням за год: <a href=\"/history.csv?daily=1&amp;" + year +
           "\">CSV</a>, <a href=\"/history.json?daily=1&amp;" + year +
           "\">JSON</a>. <a href=\"/metrics\">Метрики</a>.</p></footer>";
}

// Below everything the page had before there were several sensors.
std::string sensorSections(const PageData& data) {
    std::string out;
    for (const SensorCharts& sensor : data.sensors) {
        out += "<section class=\"sensor\"><h2>" + escapeHtml(sensor.label) + "</h2>";
        // Only the heading is escaped; the chart's SVG is inserted as given.
        for (const auto& [heading, svg] : sensor.charts) out += "<h3>" + escapeHtml(heading) + "</h3>" + svg;
        out += "</section>";
    }
    return out;
}

}  // namespace

// A live capture wins when it belongs to today; otherwise today's stored day row supplies it, and
// with neither the result is empty. Any hour other than 13 reads the 21:00 capture.
std::optional<std::int32_t> todaysCapture(const PageData& data, int hour) {
    const Date today = localDateAt(data.nowUtc);
    const auto& live = hour == 13 ? data.live.capture13 : data.live.capture21;
    if (live && live->day == today) return live->value;
    for (const DayRow& row : data.days)
        if (row.day == today) return hour == 13 ? row.t13 : row.t21;
    return std::nullopt;
}

std::string historyPage(const PageData& data) {
    std::string page(kHead);
    // Reserves room up front because the charts make the page large; the size is only a hint and
    // the string still grows past it.
    page.reserve(512 * 1024);
    page += currentSection(data);
    page += extremesSection(data.extremes, data.unit);
    page += recordsSection(data.records, data.unit);
    for (const auto& [heading, svg] : data.charts)
        page += "<section><h2>" + escapeHtml(heading) + "</h2>" + svg + "</section>";
    page +=
        "<p class=\"muted\">Полоса: наименьшее и наибольшее показание, линия: среднее; наведите указатель на "
        "график, чтобы увидеть значения. Время местное.</p>";
    page += daysSection(data);
    page += frostForecastSection(data.frostForecast, data.unit);
    page += frostSection(data.frost, localDateAt(data.nowUtc), data.unit);
    page += uploadsSection(data.uploads);
    page += exportLinks(data);
    page += sensorSections(data);
    return page + "</body></html>";
}

}  // namespace nembra
