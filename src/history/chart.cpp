/*
 * Builds a chart as SVG text in one pass. The stored points are clamped and converted to the
 * page's unit, a grid range is chosen around them, and a Scale maps time and value into the view
 * box. Grid lines, time labels, the band and mean line of each run of adjacent points, and the
 * hover strips are then appended in that order. Tooltips read the stored points, paired with the
 * drawn ones by index. Labels, titles and span windows are computed in local time.
 */
#include "history/chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "history/calendar.h"
#include "history/markup.h"
#include "history/recorded_range.h"
#include "history/units.h"

namespace nembra {

namespace {

// The plot area inside the 600 x 200 view box; the markup below spells these out.
constexpr double kLeft = 40, kRight = 592, kTop = 8, kBottom = 178;

double drawable(double celsius) {
    // Clamping comes before unit conversion, so the range is kept in °C.
    return std::clamp(celsius, double(kLowestRecordedCelsius), double(kHighestRecordedCelsius));
}

double drawableHumidity(double percent) { return std::clamp(percent, 0.0, 100.0); }

// The points as drawn: within the recorded range, in the page's unit.
std::vector<ChartPoint> drawnPoints(const std::vector<ChartPoint>& points, Unit unit, Measure measure) {
    // A copy with the same count and order, which lets hoverMarkup pair drawn and stored points by
    // index.
    std::vector<ChartPoint> drawn = points;
    for (ChartPoint& p : drawn) {
        if (measure == Measure::humidity) {
            p = {p.t, drawableHumidity(p.lo), drawableHumidity(p.hi), drawableHumidity(p.mean)};
            continue;
        }
        p.lo = inUnit(drawable(p.lo), unit);
        p.hi = inUnit(drawable(p.hi), unit);
        p.mean = inUnit(drawable(p.mean), unit);
    }
    return drawn;
}

struct Scale {
    std::int64_t from, to;
    double lo, hi;

    double x(std::int64_t t) const {
        // The max of 1 keeps an empty time range from dividing by zero.
        return kLeft + (kRight - kLeft) * double(t - from) / double(std::max<std::int64_t>(to - from, 1));
    }
    // gridRange always leaves hi at least 2 above lo, so this never divides by zero.
    double y(double value) const { return kBottom - (kBottom - kTop) * (value - lo) / (hi - lo); }
};

// Whole degrees on a step of 1, 2 or 5 times a power of ten, so that the grid
// has at most kMaxGridLines lines.
std::pair<double, double> gridRange(const std::vector<ChartPoint>& points, double& step) {
    // With no points, lo and hi stay 0 and are widened below to -1..1.
    double lo = 0, hi = 0;
    if (!points.empty()) {
        lo = std::floor(points.front().lo);
        hi = std::ceil(points.front().hi);
        for (const ChartPoint& p : points) {
            lo = std::min(lo, std::floor(p.lo));
            hi = std::max(hi, std::ceil(p.hi));
        }
    }
    // A flat series, for example every value 5, becomes 4..6 so that the grid has height.
    if (hi - lo < 2) {
        lo -= 1;
        hi += 1;
    }
    // Tries steps 1, 2, 5, 10, 20 and so on. For lo=-12 and hi=31: step 1 needs 44 lines, 2 needs
    // 23, 5 needs 11, and 10 gives -20..40, which is 7 lines and is returned. The decade keeps
    // growing, so the loop always ends.
    for (double decade = 1;; decade *= 10) {
        for (double factor : {1.0, 2.0, 5.0}) {
            step = factor * decade;
            const double first = std::floor(lo / step) * step, last = std::ceil(hi / step) * step;
            if ((last - first) / step + 1 <= kMaxGridLines) return {first, last};
        }
    }
}

void appendNumber(std::string& out, double value) {
    char text[32];
    // Fixed notation with one decimal place.
    out.append(text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1).ptr);
}

void appendPoint(std::string& out, char command, double x, double y) {
    out += command;
    appendNumber(out, x);
    out += ',';
    appendNumber(out, y);
}

std::string gridMarkup(const Scale& scale, double step, Measure measure) {
    std::string out;
    // Half a step of slack keeps the last line from being lost. Because lo and step are whole
    // numbers, c stays whole and the test against 0 is exact.
    for (double c = scale.lo; c <= scale.hi + step / 2; c += step) {
        const double y = scale.y(c);
        out += c == 0 ? "<path class=\"zero\" d=\"M40," : "<path class=\"grid\" d=\"M40,";
        appendNumber(out, y);
        out += "H592\"/><text class=\"yl\" x=\"36\" y=\"";
        appendNumber(out, y + 4);
        char label[40];
        std::snprintf(label, sizeof label, measure == Measure::humidity ? "\">%g%%</text>" : "\">%g°</text>",
                      c + 0.0);  // never "-0"
        out += label;
    }
    return out;
}

std::string labelMarkup(const Scale& scale, const std::vector<std::pair<std::int64_t, std::string>>& labels) {
    std::string out;
    for (const auto& [t, text] : labels) {
        const double x = scale.x(t);
        out += "<path class=\"tick\" d=\"M";
        appendNumber(out, x);
        out += ",8V178\"/><text class=\"xl\" x=\"";
        appendNumber(out, x);
        out += "\" y=\"195\">" + escapeHtml(text) + "</text>";
    }
    return out;
}

// The runs of points one bucket apart. Rows are a whole number of buckets
// apart, local days 23 to 25 hours: half a bucket more is still the next one.
std::vector<std::pair<std::size_t, std::size_t>> segments(const std::vector<ChartPoint>& points, std::int64_t bucket) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::size_t start = 0;
    for (std::size_t i = 1; i <= points.size(); ++i) {
        // A gap of more than 1.5 buckets starts a new run. With a daily bucket, a 25-hour local
        // day (90000 s) stays joined, while a missing day (172800 s) breaks the run.
        if (i == points.size() || 2 * (points[i].t - points[i - 1].t) > 3 * bucket) {
            if (i > start) runs.emplace_back(start, i);
            start = i;
        }
    }
    return runs;
}

std::string seriesMarkup(const Scale& scale, const std::vector<ChartPoint>& points, std::int64_t bucket) {
    std::string band = "<path class=\"band\" d=\"", line = "<path class=\"line\" d=\"", dots;
    // Each point is drawn at the middle of its bucket.
    const std::int64_t half = bucket / 2;
    for (const auto& [first, end] : segments(points, bucket)) {
        // A run of one point cannot form a path, so it is drawn as a dot.
        if (end - first == 1) {
            const ChartPoint& p = points[first];
            dots += "<circle class=\"dot\" r=\"2\" cx=\"";
            appendNumber(dots, scale.x(p.t + half));
            dots += "\" cy=\"";
            appendNumber(dots, scale.y(p.mean));
            dots += "\"/>";
            continue;
        }
        // The band follows the highs forward, comes back along the lows, and is then closed.
        for (std::size_t i = first; i < end; ++i)
            appendPoint(band, i == first ? 'M' : 'L', scale.x(points[i].t + half), scale.y(points[i].hi));
        // Counts down without letting the unsigned index go below zero.
        for (std::size_t i = end; i-- > first;)
            appendPoint(band, 'L', scale.x(points[i].t + half), scale.y(points[i].lo));
        band += 'Z';
        for (std::size_t i = first; i < end; ++i)
            appendPoint(line, i == first ? 'M' : 'L', scale.x(points[i].t + half), scale.y(points[i].mean));
    }
    return band + "\"/>" + line + "\"/>" + dots;
}

// An invisible strip over each point's bucket, with the point's tooltip.
std::string hoverMarkup(const ChartSpec& spec, const Scale& scale, const std::vector<ChartPoint>& points,
                        const std::vector<ChartPoint>& original) {
    std::string out = "<g class=\"hv\">";
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The strip is clipped to the plot area. Buckets that start before plan.from begin at the
        // left edge.
        const double left = std::max(kLeft, scale.x(points[i].t));
        const double right = std::min(kRight, scale.x(points[i].t + spec.plan.bucket));
        // Skips buckets that lie wholly outside the plot.
        if (right <= left) continue;
        out += "<rect x=\"";
        appendNumber(out, left);
        out += "\" width=\"";
        // Strips are at least 0.1 units wide.
        appendNumber(out, std::max(right - left, 0.1));
        out += "\"><title>" +
               (spec.measure == Measure::humidity ? humidityTitle(spec.span, original[i])
                                                  : pointTitle(spec.span, original[i], spec.unit)) +
               "</title></rect>";
    }
    return out + "</g>";
}

}  // namespace

namespace {

std::string pointTime(ChartSpan span, std::int64_t utcSeconds) {
    const LocalTime t = localTimeAt(utcSeconds);
    char when[32];
    // The year's points are days, so their time of day is left out.
    if (span == ChartSpan::year)
        std::snprintf(when, sizeof when, "%02d.%02d.%04d", t.day, t.month, t.year);
    else
        std::snprintf(when, sizeof when, "%02d.%02d %02d:%02d", t.day, t.month, t.hour, t.minute);
    return when;
}

}  // namespace

std::string humidityTitle(ChartSpan span, const ChartPoint& point) {
    char text[64];
    // The values are clamped to 0..100 as they are in the chart.
    std::snprintf(text, sizeof text, ": %.0f…%.0f %%, ср. %.1f %%", drawableHumidity(point.lo),
                  drawableHumidity(point.hi), drawableHumidity(point.mean));
    return pointTime(span, point.t) + text;
}

std::string pointTitle(ChartSpan span, const ChartPoint& point, Unit unit) {
    const std::string when = pointTime(span, point.t);
    // The extremes are readings, whole °C; within the recorded range they fit.
    const auto reading = [unit](double celsius) { return degrees(std::int32_t(std::lround(drawable(celsius))), unit); };
    return when + ": " + reading(point.lo) + "…" + reading(point.hi) + ", ср. " +
           meanDegrees(drawable(point.mean), unit);
}

std::pair<std::int64_t, std::int64_t> spanWindow(ChartSpan span, std::int64_t nowUtc) {
    // Indexed in the order of ChartSpan: day, week, month, year.
    static constexpr std::int64_t days[] = {1, 7, 30, 365};
    return {nowUtc - days[static_cast<int>(span)] * 86400, nowUtc};
}

std::vector<std::pair<std::int64_t, std::string>> timeLabels(ChartSpan span, std::int64_t from, std::int64_t to) {
    static constexpr const char* months[] = {"янв", "фев", "мар", "апр", "май", "июн",
                                             "июл", "авг", "сен", "окт", "ноя", "дек"};
    std::vector<std::pair<std::int64_t, std::string>> labels;
    char text[16];
    if (span == ChartSpan::day) {
        // Quarter hours, so zones with a :30 or :45 offset get their hours too.
        for (std::int64_t t = from - from % 900 + 900; t < to; t += 900) {
            const LocalTime local = localTimeAt(t);
            // Only whole hours divisible by 3 get a label.
            if (local.minute != 0 || local.hour % 3 != 0) continue;
            std::snprintf(text, sizeof text, "%02d:00", local.hour);
            labels.emplace_back(t, text);
        }
        return labels;
    }
    const int every = span == ChartSpan::month ? 5 : 1;
    int counted = 0;
    // Starts at the local midnight after `from`'s date. Each midnight comes from utcAtLocal, so
    // days of 23 or 25 hours are placed right.
    for (Date day = addDays(localDateAt(from), 1);; day = addDays(day, 1)) {
        const std::int64_t t = utcAtLocal(day, 0);
        if (t >= to) break;
        if (span == ChartSpan::year) {
            // Year charts label only the first day of each month, and January shows the year
            // instead of the month.
            if (day.day != 1) continue;
            if (day.month == 1)
                std::snprintf(text, sizeof text, "%d", day.year);
            else
                std::snprintf(text, sizeof text, "%s", months[day.month - 1]);
        } else {
            // counted goes up on every day, so the month span labels the 1st, 6th, 11th and so on
            // of the days after `from`.
            if (counted++ % every != 0) continue;
            std::snprintf(text, sizeof text, "%02d.%02d", day.day, day.month);
        }
        labels.emplace_back(t, text);
    }
    return labels;
}

std::string svgChart(const ChartSpec& spec, const std::vector<ChartPoint>& stored) {
    const std::vector<ChartPoint> points = drawnPoints(stored, spec.unit, spec.measure);
    double step = 1;
    const auto [lo, hi] = gridRange(points, step);
    // The time axis comes from the plan, not from the points, so gaps at either end stay visible.
    const Scale scale{spec.plan.from, spec.plan.to, lo, hi};
    std::string svg = "<svg viewBox=\"0 0 600 200\" role=\"img\"><title>" + escapeHtml(spec.title) + "</title>";
    svg += gridMarkup(scale, step, spec.measure);
    svg += labelMarkup(scale, timeLabels(spec.span, spec.plan.from, spec.plan.to));
    if (points.empty())
        svg += "<text class=\"none\" x=\"316\" y=\"98\">нет данных</text>";
    else
        svg += seriesMarkup(scale, points, spec.plan.bucket) + hoverMarkup(spec, scale, points, stored);
    return svg + "</svg>";
}

}  // namespace nembra
