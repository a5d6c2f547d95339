/*
 * Builds the HTML of the summary sections: a table of the lowest and highest reading for each span
 * in kExtremeSpans, a paragraph of the records over all stored time, and a table of frost days for
 * the last kFrostMonths months. Each extreme shows its value through degrees() and its moment
 * through whenText(). How precise that moment is depends on the span's length and on whether its
 * minute is still stored. Months are counted as year * 12 + month - 1, so stepping back one month
 * is a single decrement, even across a year boundary.
 */
#include "history/summary_html.h"

#include <cstdio>

namespace nembra {

namespace {

// How much of the local moment to show: the time alone, the time with day and month, or the year
// as well.
enum class Stamp { time, dayAndTime, full };

// When an extreme was reached, as precisely as storage still knows it.
std::string whenText(const Extreme& e, Stamp stamp) {
    char text[32];
    // Without a stored minute only the local day is known, so every kind of stamp falls back to
    // DD.MM.YYYY.
    if (!e.at) {
        std::snprintf(text, sizeof text, "%02d.%02d.%04d", e.day.day, e.day.month, e.day.year);
        return text;
    }
    const LocalTime t = localTimeAt(*e.at);
    if (stamp == Stamp::time)
        std::snprintf(text, sizeof text, "%02d:%02d", t.hour, t.minute);
    else if (stamp == Stamp::dayAndTime)
        std::snprintf(text, sizeof text, "%02d.%02d %02d:%02d", t.day, t.month, t.hour, t.minute);
    else
        std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d", t.day, t.month, t.year, t.hour, t.minute);
    return text;
}

std::string extremeCell(const std::optional<Extreme>& e, Unit unit, Stamp stamp) {
    // A span without readings gets a muted dash in place of a value and a moment.
    if (!e) return "<td class=\"muted\">—</td>";
    return "<td>" + degrees(e->celsius, unit) + " <small>" + whenText(*e, stamp) + "</small></td>";
}

// Any length other than 1, 7 or 30 is named as 365 days.
const char* spanName(int days) {
    switch (days) {
        case 1: return "Сегодня";
        case 7: return "7 дней";
        case 30: return "30 дней";
        default: return "365 дней";
    }
}

}  // namespace

std::string extremesSection(const std::vector<SpanExtremes>& spans, Unit unit) {
    std::string out =
        "<section id=\"extremes\"><h2>Минимум и максимум</h2><table class=\"ext\"><tr><th>За</th><th>Мин</th>"
        "<th>Макс</th></tr>";
    // Rows stop at the shorter of the two lists. Extra spans are dropped, and missing ones leave
    // no row.
    for (std::size_t i = 0; i < spans.size() && i < std::size(kExtremeSpans); ++i) {
        const int days = kExtremeSpans[i];
        // Today needs only the time, and spans of up to 31 days add the day and month. Longer
        // spans, here only 365, add the year too.
        const Stamp stamp = days == 1 ? Stamp::time : days <= 31 ? Stamp::dayAndTime : Stamp::full;
        out += std::string("<tr><td>") + spanName(days) + "</td>" + extremeCell(spans[i].lo, unit, stamp) +
               extremeCell(spans[i].hi, unit, stamp) + "</tr>";
    }
    return out + "</table></section>";
}

std::string recordsSection(const SpanExtremes& records, Unit unit) {
    std::string out = "<section id=\"records\"><h2>Рекорды за всё хранимое время</h2>";
    // The records are shown only when both exist; if either is missing, the section says there are
    // no readings yet.
    if (!records.lo || !records.hi) return out + "<p class=\"muted\">Ещё нет показаний.</p></section>";
    return out + "<p>Самая высокая: <b>" + degrees(records.hi->celsius, unit) + "</b> " +
           whenText(*records.hi, Stamp::full) + "<br>Самая низкая: <b>" + degrees(records.lo->celsius, unit) + "</b> " +
           whenText(*records.lo, Stamp::full) + "</p></section>";
}

Date firstFrostDay(const Date& today) {
    // Counts back kFrostMonths - 1 months from today's month. For March 2024 that is 2024 * 12 + 2
    // - 11 = 24279, which gives year 2023 and month 3 + 1 = April, so April 2023 to March 2024
    // makes 12 months.
    const int months = today.year * 12 + today.month - 1 - (kFrostMonths - 1);
    return {months / 12, months % 12 + 1, 1};
}

std::string frostSection(const std::vector<MonthFrost>& months, const Date& today, Unit unit) {
    static constexpr const char* names[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                            "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
    // The threshold is shown in the chosen unit, 0 °C being 32 °F.
    std::string out = std::string("<section id=\"frost\"><h2>Дни с заморозком (минимум ниже ") +
                      (unit == Unit::fahrenheit ? "32 °F" : "0 °C") +
                      ")</h2><table class=\"ext\"><tr><th>Месяц</th><th>С заморозком</th><th>С показаниями</th></tr>";
    // Newest first, like the table of days.
    int at = today.year * 12 + today.month - 1;
    // Walks newest first from today's month, one month per row, so the order of `months` does not
    // matter.
    for (int i = 0; i < kFrostMonths; ++i, --at) {
        const int year = at / 12, month = at % 12 + 1;
        const MonthFrost* found = nullptr;
        // A linear search over all entries; if a year and month appear twice, the last one wins.
        for (const MonthFrost& m : months)
            if (m.year == year && m.month == month) found = &m;
        out += std::string("<tr><td>") + names[month - 1] + " " + std::to_string(year) + "</td>" +
               (found ? "<td>" + std::to_string(found->frostDays) + "</td><td>" + std::to_string(found->daysWithData)
                      : std::string("<td class=\"muted\">—</td><td>0"));
        out += "</td></tr>";
    }
    return out + "</table></section>";
}

}  // namespace nembra
