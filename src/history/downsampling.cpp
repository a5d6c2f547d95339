/*
 * Chooses the storage rows and the bucket width for a chart span so that the point count stays
 * under a limit, or plans one bucket per local day.
 */
#include "history/downsampling.h"

#include "history/calendar.h"

namespace nembra {

namespace {

// Floors negative times too: t=-30 with step 60 gives -60.
std::int64_t floorTo(std::int64_t t, std::int64_t step) { return t - ((t % step) + step) % step; }

}  // namespace

SeriesPlan planSeries(std::int64_t from, std::int64_t to, int maxPoints) {
    SeriesPlan plan;
    // A span of exactly seven days still reads minute rows.
    plan.source = to - from > kMaxMinuteSpan ? Resolution::hour : Resolution::minute;
    const std::int64_t row = plan.source == Resolution::hour ? 3600 : 60;
    plan.from = floorTo(from, row);
    plan.to = to;
    const std::int64_t span = plan.to - plan.from;
    // Rounds up the number of rows per bucket. A week of minute rows is 10080 rows, so the bucket
    // is 11 rows (660 s) and the chart has about 917 points.
    const std::int64_t rowsPerBucket = (span + row * maxPoints - 1) / (row * maxPoints);
    // A span of zero or less still gets a bucket of one row.
    plan.bucket = row * (rowsPerBucket > 0 ? rowsPerBucket : 1);
    return plan;
}

SeriesPlan planDailySeries(std::int64_t from, std::int64_t to) {
    return {Resolution::day, utcAtLocal(addDays(localDateAt(from), 1), 0), to, 86400};
}

}  // namespace nembra
