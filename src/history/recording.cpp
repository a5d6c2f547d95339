#include "history/recording.h"

#include <algorithm>
#include <utility>

namespace nembra {

void Recording::addCapture(const Capture& capture) {
    auto same = std::find_if(captures_.begin(), captures_.end(),
                             [&](const Capture& c) { return c.day == capture.day && c.hour == capture.hour; });
    if (same == captures_.end())
        captures_.push_back(capture);
    else
        *same = capture;
}

std::optional<WriteBatch> Recording::due(std::int64_t now) {
    if (batchMinute_ == minuteStart(now)) return std::nullopt;
    batchMinute_ = minuteStart(now);
    WriteBatch batch = collect(now, minutes_.takeCompleted(now));
    if (batch.empty()) return std::nullopt;
    return batch;
}

WriteBatch Recording::last(std::int64_t now) { return collect(now, minutes_.takeAll()); }

WriteBatch Recording::collect(std::int64_t now, std::vector<MinuteRow> minutes) {
    WriteBatch batch;
    batch.now = now;
    batch.minutes = std::exchange(waiting_, {});
    mergeMinuteRows(batch.minutes, minutes, kMaxWaitingMinutes);
    batch.captures = std::exchange(captures_, {});
    if (nightsHour_ != now / 3600) {
        nightsHour_ = now / 3600;
        batch.closeNights = true;
    }
    if (prunedDay_ != localDateAt(now)) {
        prunedDay_ = localDateAt(now);
        batch.pruneBefore = now - std::int64_t(retentionDays_) * 86400;
    }
    return batch;
}

void Recording::failed(WriteBatch batch) {
    mergeMinuteRows(batch.minutes, waiting_, kMaxWaitingMinutes);
    waiting_ = std::move(batch.minutes);
    // A newer capture of the same day and hour, made meanwhile, wins.
    for (const Capture& capture : batch.captures)
        if (std::none_of(captures_.begin(), captures_.end(),
                         [&](const Capture& c) { return c.day == capture.day && c.hour == capture.hour; }))
            captures_.push_back(capture);
    if (batch.closeNights) nightsHour_.reset();
    if (batch.pruneBefore) prunedDay_.reset();
}

}  // namespace nembra
