/*
 * Follows the station's refreshes to report each 13:00 and 21:00 capture, and judges the 21:00
 * frost forecast against the lowest reading of the night after it. The verdicts of many days are
 * then summed into a hit rate.
 */
#include "history/days.h"

#include "weather/captures.h"

namespace nembra {

std::optional<Capture> CaptureTracker::onRefresh(const LocalTime& now, const Readings& readings) {
    const std::optional<DailyCapture> due = captureDueAt(now);
    // Every refresh inside a capture minute records its day and hour.
    if (due) inMinute_ = {dateOf(now), captureHour(*due)};
    if (!inMinute_) return std::nullopt;
    const auto [day, hour] = *inMinute_;
    // The first refresh after the minute reports once more and then forgets it.
    if (!due) inMinute_.reset();  // this one gives the final value
    // The 21:00 capture also carries the current 13:00 value, which its forecast was made with.
    return Capture{day, hour, hour == 13 ? readings.t13 : readings.t21, hour == 21 ? readings.t13 : 0};
}

std::optional<FrostLevel> forecastLevelOf(const DayRow& row) {
    if (!row.t21 || !row.forecastT13) return std::nullopt;
    return frostLevel(*row.forecastT13, *row.t21);
}

std::pair<std::int64_t, std::int64_t> nightAfter(const Date& day) {
    // Both ends are local times, so a clock change during the night makes it 11 or 13 hours long.
    return {utcAtLocal(day, 21), utcAtLocal(addDays(day, 1), 9)};
}

Verdict verdictOf(const DayRow& row) {
    const auto level = forecastLevelOf(row);
    if (!level || !row.nightLo) return Verdict::open;
    const bool frostSeen = *row.nightLo < 0;
    // A hit when forecast frost and seen frost agree, whether both are frost or both are not.
    return forecastsFrost(*level) == frostSeen ? Verdict::hit : Verdict::miss;
}

HitRate hitRateOf(const std::vector<DayRow>& rows) {
    HitRate rate;
    for (const DayRow& row : rows) {
        const Verdict verdict = verdictOf(row);
        if (verdict == Verdict::open) continue;
        ++rate.nights;
        if (verdict == Verdict::hit) ++rate.hits;
    }
    return rate;
}

}  // namespace nembra
