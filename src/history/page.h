// The history page: HTML5 in UTF-8 for any screen, with no script and
// nothing loaded from elsewhere; the charts are inline SVG.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "history/days.h"
#include "history/frost_section.h"
#include "history/live_state.h"
#include "history/summary.h"
#include "history/units.h"
#include "history/uploads_section.h"

namespace nembra {

inline constexpr int kTableDays = 14;

// A section of its own for each sensor when there is more than one: its
// label and its charts (heading in UTF-8 and SVG).
struct SensorCharts {
    std::string label;
    std::vector<std::pair<std::string, std::string>> charts;
};

struct PageData {
    LiveState live;
    std::int64_t nowUtc = 0;
    Unit unit = Unit::celsius;
    std::vector<std::pair<std::string, std::string>> charts;  // heading (UTF-8) and SVG
    std::vector<SpanExtremes> extremes;                       // of each of kExtremeSpans
    SpanExtremes records;
    std::vector<MonthFrost> frost;  // the last kFrostMonths months, oldest first
    std::vector<DayRow> days;       // the last days, newest first
    HitRate hitRate;
    std::vector<SensorCharts> sensors;  // none with one sensor: the page is as it always was
    std::vector<UploadStatus> uploads;  // the rows of uploadRows(); none: no section
    FrostPageData frostForecast;
};

std::string historyPage(const PageData& data);

// Today's 13:00 or 21:00 capture: what the station captured while the
// history ran, else what today's day row holds; none before it is taken.
std::optional<std::int32_t> todaysCapture(const PageData& data, int hour);

}  // namespace nembra
