/*
 * Decides what goes into each history.db batch and keeps what failed batches return. Readings and
 * sensor values collect in per-minute aggregators. due() makes at most one batch per minute of the
 * clock. collect() puts rows kept from failed batches first, then the completed minutes and the
 * captures, and raises the hourly night-closing and daily prune flags by remembering the hour and
 * local date it last raised them. failed() merges the rows back and forgets those marks, so the
 * flags come again.
 */
#include "history/recording.h"

#include <algorithm>
#include <utility>

#include "history/calendar.h"

namespace nembra {

std::string unrecordedReadingLine(std::int32_t celsius) {
    return "a reading of " + std::to_string(celsius) + " °C is outside " + std::to_string(kLowestRecordedCelsius) +
           " to " + std::to_string(kHighestRecordedCelsius) + " °C and is not recorded";
}

std::optional<std::int64_t> pruneCutoff(std::int64_t now, std::optional<std::int64_t> newestStored, int keepDays) {
    // A clock behind the newest stored minute, or more than two days past it, gives no prune. For
    // example, a newest minute at N and now at N + 3 * 86400 gives none. With keepDays 30 the
    // cut-off is N - 2592000.
    if (!newestStored || *newestStored > now || now - *newestStored > kPruneMaxClockAdvanceSeconds) return std::nullopt;
    return *newestStored - std::int64_t(keepDays) * 86400;
}

std::string prunedLine(std::int64_t rows, std::int64_t first, std::int64_t last) {
    return "pruned " + std::to_string(rows) + " minute rows, from " + isoLocalTime(first) + " to " + isoLocalTime(last);
}

bool Recording::addReading(std::int64_t utcSeconds, std::int32_t celsius) {
    if (!recordable(celsius)) return false;
    minutes_.add(utcSeconds, celsius);
    return true;
}

void Recording::addCapture(const Capture& capture) {
    // One capture per day and hour: a later capture replaces the earlier one in place.
    auto same = std::find_if(captures_.begin(), captures_.end(),
                             [&](const Capture& c) { return c.day == capture.day && c.hour == capture.hour; });
    if (same == captures_.end())
        captures_.push_back(capture);
    else
        *same = capture;
}

std::vector<std::string> Recording::addSensors(std::int64_t utcSeconds, const SensorList& sensors) {
    return sensors_.update(utcSeconds, sensors);
}

std::optional<WriteBatch> Recording::due(std::int64_t now) {
    if (batchMinute_ == minuteStart(now)) return std::nullopt;
    // Marked before collecting, so a minute with nothing to write is not collected again until the
    // next minute.
    batchMinute_ = minuteStart(now);
    WriteBatch batch = collect(now, minutes_.takeCompleted(now), sensors_.takeCompleted(now));
    if (batch.empty()) return std::nullopt;
    return batch;
}

WriteBatch Recording::last(std::int64_t now) { return collect(now, minutes_.takeAll(), sensors_.takeAll()); }

WriteBatch Recording::collect(std::int64_t now, std::vector<MinuteRow> minutes, SeriesRows series) {
    WriteBatch batch;
    batch.now = now;
    // Rows kept from failed batches come first, and the new minutes merge into them with a limit
    // of kMaxWaitingMinutes.
    batch.minutes = std::exchange(waiting_, {});
    mergeMinuteRows(batch.minutes, minutes, kMaxWaitingMinutes);
    batch.series = std::exchange(waitingSeries_, {});
    mergeSeriesRows(batch.series, series, kMaxWaitingMinutes);
    // Labels are looked up only for sensors that have rows in this batch.
    for (const auto& [key, rows] : batch.series) batch.labels[key.sensor] = sensors_.labels().at(key.sensor);
    batch.captures = std::exchange(captures_, {});
    // UTC hour number. It starts empty, so the first batch and the first one of each later hour
    // close nights.
    if (nightsHour_ != now / 3600) {
        nightsHour_ = now / 3600;
        batch.closeNights = true;
    }
    // Compared by local date, so the prune is asked for once per local day, the first batch
    // included.
    if (prunedDay_ != localDateAt(now)) {
        prunedDay_ = localDateAt(now);
        batch.pruneDays = retentionDays_;
    }
    return batch;
}

void Recording::failed(WriteBatch batch) {
    mergeMinuteRows(batch.minutes, waiting_, kMaxWaitingMinutes);
    waiting_ = std::move(batch.minutes);
    mergeSeriesRows(batch.series, waitingSeries_, kMaxWaitingMinutes);
    waitingSeries_ = std::move(batch.series);
    // A newer capture of the same day and hour, made meanwhile, wins.
    for (const Capture& capture : batch.captures)
        if (std::none_of(captures_.begin(), captures_.end(),
                         [&](const Capture& c) { return c.day == capture.day && c.hour == capture.hour; }))
            captures_.push_back(capture);
    // Forgetting the marks makes the next collect() raise these flags again, so a night close or
    // prune is never dropped by a failed write.
    if (batch.closeNights) nightsHour_.reset();
    if (batch.pruneDays) prunedDay_.reset();
}

}  // namespace nembra
