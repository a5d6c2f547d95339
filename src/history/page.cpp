#include "history/page.h"

#include <cstdio>
#include <optional>

#include "core/cp1251.h"
#include "history/exports.h"
#include "history/markup.h"
#include "weather/forecast.h"

namespace nembra {

namespace {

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
    "</style></head><body>";

std::string number(const std::optional<std::int32_t>& value) {
    return value ? std::to_string(*value) + "°" : std::string("—");
}

std::string localStamp(std::int64_t utcSeconds) {
    const LocalTime t = localTimeAt(utcSeconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d", t.day, t.month, t.year, t.hour, t.minute);
    return text;
}

std::string currentSection(const PageData& data) {
    const Readings& r = data.live.readings;
    std::string out = "<header><h1>" + std::to_string(r.curTemp) + " °C</h1><p>" +
                      escapeHtml(cp1251ToUtf8(data.live.status.sensor)) + " · " +
                      escapeHtml(cp1251ToUtf8(data.live.status.module)) + " · " + localStamp(data.nowUtc) + "</p>";
    out += "<p>Прогноз на ночь (13:00 " + std::to_string(r.t13) + "°, 21:00 " + std::to_string(r.t21) +
           "°): " + escapeHtml(cp1251ToUtf8(frostForecast(r.t13, r.t21))) + "</p></header>";
    return out;
}

std::string verdictCell(const DayRow& row) {
    switch (verdictOf(row)) {
        case Verdict::hit: return "<td class=\"hit\">совпал</td>";
        case Verdict::miss: return "<td class=\"miss\">не совпал</td>";
        default: return "<td class=\"muted\">—</td>";
    }
}

std::string daysSection(const PageData& data) {
    std::string out = "<section><h2>Последние " + std::to_string(kTableDays) +
                      " дней</h2><div class=\"scroll\"><table><tr><th>День</th><th>Мин</th><th>Макс</th>"
                      "<th>Прогноз в 21:00</th><th>Ночью мин</th><th>Прогноз</th></tr>";
    for (const DayRow& row : data.days) {
        const std::string forecast = forecastTextOf(row);
        char day[16];
        std::snprintf(day, sizeof day, "%02d.%02d", row.day.day, row.day.month);
        out += "<tr><td>" + std::string(day) + "</td><td>" + number(row.lo) + "</td><td>" + number(row.hi) +
               "</td><td>" + (forecast.empty() ? "—" : escapeHtml(forecast)) + "</td><td>" + number(row.nightLo) +
               "</td>" + verdictCell(row) + "</tr>";
    }
    out += "</table></div>";
    const HitRate& rate = data.hitRate;
    if (rate.nights == 0) {
        out += "<p class=\"muted\">Ещё нет ночи, для которой есть и прогноз в 21:00, и наблюдение.</p>";
    } else {
        // "из 1 ночи", "из 21 ночи", but "из 2 ночей", "из 11 ночей".
        const bool one = rate.nights % 10 == 1 && rate.nights % 100 != 11;
        out += "<p>Прогноз заморозков оправдался в " + std::to_string(rate.hits) + " из " +
               std::to_string(rate.nights) + (one ? " ночи (" : " ночей (") +
               std::to_string((rate.hits * 200 + rate.nights) / (2 * rate.nights)) + " %) за всё хранимое время.</p>";
    }
    return out + "</section>";
}

std::string exportLinks(const PageData& data) {
    const Date today = localDateAt(data.nowUtc);
    const std::string week = "from=" + isoDate(addDays(today, -6)) + "&amp;to=" + isoDate(today);
    const std::string year = "from=" + isoDate(addDays(today, -365)) + "&amp;to=" + isoDate(today);
    return "<footer><h2>Данные</h2><p>Минуты за неделю: <a href=\"/history.csv?" + week +
           "\">CSV</a>, <a href=\"/history.json?" + week +
           "\">JSON</a>. По дням за год: <a href=\"/history.csv?daily=1&amp;" + year +
           "\">CSV</a>, <a href=\"/history.json?daily=1&amp;" + year +
           "\">JSON</a>. <a href=\"/metrics\">Метрики</a>.</p></footer>";
}

}  // namespace

std::string historyPage(const PageData& data) {
    std::string page(kHead);
    page += currentSection(data);
    for (const auto& [heading, svg] : data.charts)
        page += "<section><h2>" + escapeHtml(heading) + "</h2>" + svg + "</section>";
    page += "<p class=\"muted\">Полоса: наименьшее и наибольшее показание, линия: среднее. Время местное.</p>";
    page += daysSection(data);
    page += exportLinks(data);
    return page + "</body></html>";
}

}  // namespace nembra
