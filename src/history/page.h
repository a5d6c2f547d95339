// The history page: HTML5 in UTF-8 for any screen, with no script and
// nothing loaded from elsewhere; the charts are inline SVG.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "history/days.h"
#include "history/live_state.h"

namespace nembra {

inline constexpr int kTableDays = 14;

struct PageData {
    LiveState live;
    std::int64_t nowUtc = 0;
    std::vector<std::pair<std::string, std::string>> charts;  // heading (UTF-8) and SVG
    std::vector<DayRow> days;                                 // the last days, newest first
    HitRate hitRate;
};

std::string historyPage(const PageData& data);

}  // namespace nembra
