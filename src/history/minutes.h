// The thermometer's readings gathered per minute: the lowest, highest and
// last value and how many there were, from every report, so no extreme is
// lost between two ticks. A minute without a reading has no row: a gap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nembra {

struct MinuteRow {
    std::int64_t start = 0;  // UTC seconds, a multiple of 60
    std::int32_t lo = 0;
    std::int32_t hi = 0;
    std::int32_t last = 0;
    std::int32_t count = 0;

    bool operator==(const MinuteRow&) const = default;
};

inline std::int64_t minuteStart(std::int64_t utcSeconds) { return utcSeconds - ((utcSeconds % 60) + 60) % 60; }

// Not thread-safe: the owner locks.
class MinuteAggregator {
public:
    void add(std::int64_t utcSeconds, std::int32_t celsius);

    // Every minute but the one `nowUtc` falls in, oldest first; they leave
    // the aggregator. A minute still open after the clock went back is
    // handed over too: it is no longer the current one.
    std::vector<MinuteRow> takeCompleted(std::int64_t nowUtc);

    // Everything, the current minute too (the shut-down).
    std::vector<MinuteRow> takeAll();

    // Whether the minute starting at `start` has a reading yet.
    bool holds(std::int64_t start) const;
    bool empty() const { return open_.empty(); }

private:
    std::vector<MinuteRow> open_;  // by start; mostly one row, two around a minute's end
};

// Folds `more` into `rows` (both by start): a minute in both becomes one row.
// Rows beyond `cap` are dropped, oldest first, so a store that keeps failing
// cannot make them grow without end.
void mergeMinuteRows(std::vector<MinuteRow>& rows, const std::vector<MinuteRow>& more, std::size_t cap);

}  // namespace nembra
