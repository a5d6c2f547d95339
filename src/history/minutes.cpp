/*
 * Gathers readings into per-minute rows kept sorted by start: add folds each reading into its
 * minute's row, takeCompleted hands over every row except the current minute's, and
 * mergeMinuteRows folds rows from another list the same way, then trims them to a cap.
 */
#include "history/minutes.h"

#include <algorithm>
#include <utility>

namespace nembra {

namespace {

// The later row's last value wins, so rows of one minute must be folded oldest first; lo and hi
// take the extremes and the counts add up.
void fold(MinuteRow& into, const MinuteRow& later) {
    into.lo = std::min(into.lo, later.lo);
    into.hi = std::max(into.hi, later.hi);
    into.last = later.last;
    into.count += later.count;
}

// Into its minute's row, or as a new row in order.
void foldIn(std::vector<MinuteRow>& rows, const MinuteRow& row) {
    // Nearly always the newest row.
    if (!rows.empty() && rows.back().start == row.start) return fold(rows.back(), row);
    // A binary search for the first row not earlier than the minute, so a reading that arrives out
    // of order lands in place and the order by start is kept.
    auto at = std::lower_bound(rows.begin(), rows.end(), row.start,
                               [](const MinuteRow& r, std::int64_t t) { return r.start < t; });
    if (at != rows.end() && at->start == row.start)
        fold(*at, row);
    else
        rows.insert(at, row);
}

}  // namespace

void MinuteAggregator::add(std::int64_t utcSeconds, std::int32_t celsius) {
    foldIn(open_, MinuteRow{minuteStart(utcSeconds), celsius, celsius, celsius, 1});
}

std::vector<MinuteRow> MinuteAggregator::takeCompleted(std::int64_t nowUtc) {
    const std::int64_t current = minuteStart(nowUtc);
    std::vector<MinuteRow> done;
    std::erase_if(open_, [&](const MinuteRow& row) {
        if (row.start == current) return false;
        done.push_back(row);
        return true;
    });
    return done;
}

std::vector<MinuteRow> MinuteAggregator::takeAll() { return std::exchange(open_, {}); }

bool MinuteAggregator::holds(std::int64_t start) const {
    return std::any_of(open_.begin(), open_.end(), [start](const MinuteRow& row) { return row.start == start; });
}

void mergeMinuteRows(std::vector<MinuteRow>& rows, const std::vector<MinuteRow>& more, std::size_t cap) {
    for (const MinuteRow& row : more) foldIn(rows, row);
    // With a cap of 3 and five rows, the first two, which are the oldest, are erased.
    if (rows.size() > cap) rows.erase(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(cap));
}

}  // namespace nembra
