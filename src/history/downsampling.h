// How a chart's span is read from storage: from the minute rows or the hour
// rows, in buckets of whole rows, so that no chart has more than `maxPoints`
// points whatever the span; or one point per local day. Each point is the
// lowest and highest value of its bucket with the mean of its minute values.
#pragma once

#include <cstdint>
#include <vector>

namespace nembra {

enum class Resolution { minute, hour, day };

struct SeriesPlan {
    Resolution source = Resolution::minute;
    std::int64_t from = 0;     // UTC seconds, aligned to the source's rows
    std::int64_t to = 0;       // end, exclusive
    std::int64_t bucket = 60;  // seconds, a whole number of source rows; 86400 for local days of 23 to 25 hours
};

inline constexpr int kMaxChartPoints = 1000;
// Longer spans read the hour rows: a week of minutes is the most one chart scans.
inline constexpr std::int64_t kMaxMinuteSpan = 7 * 86400;

SeriesPlan planSeries(std::int64_t from, std::int64_t to, int maxPoints = kMaxChartPoints);

// One point per local day: from the local midnight after `from` to `to`.
SeriesPlan planDailySeries(std::int64_t from, std::int64_t to);

struct ChartPoint {
    std::int64_t t = 0;  // the bucket's start, UTC seconds
    double lo = 0;
    double hi = 0;
    double mean = 0;

    bool operator==(const ChartPoint&) const = default;
};

}  // namespace nembra
