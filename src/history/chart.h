// A temperature chart as inline SVG, drawn on the server: the min-max band
// of each point, the line of its means, the temperature grid with 0 °C
// marked, and local time labels, in °C or °F. Points further apart than one
// bucket are not joined: the gap stays visible. Each point has an invisible
// strip whose title (the browser's tooltip) gives its local time and its
// lowest, mean and highest value, with no script.
//
// Whatever the stored values, the chart stays small: values are drawn within
// the recorded range (a glitched reading stored by an older version is drawn
// at the edge), and the grid has at most seven lines.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "history/downsampling.h"
#include "history/units.h"

namespace nembra {

inline constexpr int kMaxGridLines = 7;

enum class ChartSpan { day, week, month, year };

// What a chart draws: a temperature in the page's unit, or relative humidity
// in % (0 to 100), whatever the unit.
enum class Measure { temperature, humidity };

struct ChartSpec {
    ChartSpan span = ChartSpan::day;
    std::string title;  // UTF-8, escaped here
    SeriesPlan plan;    // the time axis and the bucket
    Unit unit = Unit::celsius;
    Measure measure = Measure::temperature;
};

// The span's window ending at `nowUtc`: 24 hours, 7, 30 or 365 days.
std::pair<std::int64_t, std::int64_t> spanWindow(ChartSpan span, std::int64_t nowUtc);

// The axis labels: every third local hour, every local day, every fifth
// day, or the first of every month. UTC seconds and UTF-8 text.
std::vector<std::pair<std::int64_t, std::string>> timeLabels(ChartSpan span, std::int64_t from, std::int64_t to);

// The tooltip of one point, lowest…highest and the mean:
// "30.03 20:58: -3°…2°, ср. -1.4°"; the year's points are days, "30.03.2024: ...".
std::string pointTitle(ChartSpan span, const ChartPoint& point, Unit unit);
// The same of a humidity chart's point: "30.03 20:58: 41…45 %, ср. 43.2 %".
std::string humidityTitle(ChartSpan span, const ChartPoint& point);

std::string svgChart(const ChartSpec& spec, const std::vector<ChartPoint>& points);

}  // namespace nembra
