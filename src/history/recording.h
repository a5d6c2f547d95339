// What is written to history.db, and when: at most one batch a minute, once
// the minute is over, with the captures made meanwhile; the nights that
// have ended are looked at once an hour and old rows pruned once a day, in
// the same batch. A batch that could not be written comes back in the next.
// Plain logic on given times; the recorder's thread drives it under a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "history/days.h"
#include "history/minutes.h"

namespace nembra {

struct WriteBatch {
    std::vector<MinuteRow> minutes{};
    std::vector<Capture> captures{};
    bool closeNights = false;                   // record the minimum of every night over by `now`
    std::optional<std::int64_t> pruneBefore{};  // drop every row older than this, UTC seconds
    std::int64_t now = 0;

    bool empty() const { return minutes.empty() && captures.empty() && !closeNights && !pruneBefore; }
};

class Recording {
public:
    // A day of minutes waits at most for a store that keeps failing.
    static constexpr std::size_t kMaxWaitingMinutes = 1440;

    explicit Recording(int retentionDays) : retentionDays_(retentionDays) {}

    void addReading(std::int64_t utcSeconds, std::int32_t celsius) { minutes_.add(utcSeconds, celsius); }
    void addCapture(const Capture& capture);

    // The batch to write at `now`: nothing while the minute that the last
    // batch was made in lasts, nor when there is nothing to write.
    std::optional<WriteBatch> due(std::int64_t now);
    // Everything, the current minute too: the last batch before the end.
    WriteBatch last(std::int64_t now);

    // The batch was not written: its rows and tasks join the next one.
    void failed(WriteBatch batch);

private:
    WriteBatch collect(std::int64_t now, std::vector<MinuteRow> minutes);

    int retentionDays_;
    MinuteAggregator minutes_;
    std::vector<MinuteRow> waiting_;  // of failed batches
    std::vector<Capture> captures_;   // one per day and hour, the latest
    std::optional<std::int64_t> batchMinute_, nightsHour_;
    std::optional<Date> prunedDay_;
};

}  // namespace nembra
