// What is written to history.db, and when: at most one batch a minute, once
// the minute is over, with the captures made meanwhile; the nights that
// have ended are looked at once an hour and old rows pruned once a day, in
// the same batch. A batch that could not be written comes back in the next.
// Only readings in a physical range are kept, and a prune never trusts a
// clock that jumped. Plain logic on given times; the recorder's thread
// drives it under a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "history/days.h"
#include "history/minutes.h"
#include "history/recorded_range.h"
#include "history/sensor_series.h"

namespace nembra {

struct WriteBatch {
    std::vector<MinuteRow> minutes{};
    std::vector<Capture> captures{};
    SeriesRows series{};                          // of every sensor, beside the shown reading's minutes
    std::map<std::string, std::string> labels{};  // name and label of each sensor in `series`
    bool closeNights = false;                     // record the minimum of every night over by `now`
    std::optional<int> pruneDays{};               // prune: keep this many days, see pruneCutoff()
    std::int64_t now = 0;

    bool empty() const { return minutes.empty() && captures.empty() && series.empty() && !closeNights && !pruneDays; }
};

// The journal's words for a reading that is not recorded.
std::string unrecordedReadingLine(std::int32_t celsius);

// How far the clock may be past the newest stored minute for a prune to go
// ahead. A clock that jumped forward (a bad time server, a wrong RTC for a
// minute) is further ahead than that, and so is a station that was off for
// longer: its prune waits for the next day, when the minutes recorded since
// the start are the newest.
inline constexpr std::int64_t kPruneMaxClockAdvanceSeconds = 2 * 86400;

// The prune's cut-off at `now`: rows older than it go. `newestStored` is the
// newest minute stored at or before `now`, before the batch is written (a
// minute recorded while the clock was ahead counts for nothing). No prune
// when there is none, or when `now` is too far past it. The cut-off is
// `keepDays` before the newest stored minute, never later, so the newest
// rows always stay, whatever the clock says.
std::optional<std::int64_t> pruneCutoff(std::int64_t now, std::optional<std::int64_t> newestStored, int keepDays);

// The journal's words for a prune that deleted `rows` minute rows, the
// oldest at `first`, the newest at `last`.
std::string prunedLine(std::int64_t rows, std::int64_t first, std::int64_t last);

class Recording {
public:
    // A day of minutes waits at most for a store that keeps failing.
    static constexpr std::size_t kMaxWaitingMinutes = 1440;

    explicit Recording(int retentionDays) : retentionDays_(retentionDays) {}

    // False, and nothing recorded, for a reading outside the physical range.
    bool addReading(std::int64_t utcSeconds, std::int32_t celsius);
    void addCapture(const Capture& capture);
    // Every sensor's values as they are now; gives the journal's lines for
    // the values left out as out of range.
    std::vector<std::string> addSensors(std::int64_t utcSeconds, const SensorList& sensors);

    // The batch to write at `now`: nothing while the minute that the last
    // batch was made in lasts, nor when there is nothing to write.
    std::optional<WriteBatch> due(std::int64_t now);
    // Everything, the current minute too: the last batch before the end.
    WriteBatch last(std::int64_t now);

    // The batch was not written: its rows and tasks join the next one.
    void failed(WriteBatch batch);

private:
    WriteBatch collect(std::int64_t now, std::vector<MinuteRow> minutes, SeriesRows series);

    int retentionDays_;
    MinuteAggregator minutes_;
    SensorMinutes sensors_;
    std::vector<MinuteRow> waiting_;  // of failed batches
    SeriesRows waitingSeries_;        // of failed batches
    std::vector<Capture> captures_;   // one per day and hour, the latest
    std::optional<std::int64_t> batchMinute_, nightsHour_;
    std::optional<Date> prunedDay_;
};

}  // namespace nembra
