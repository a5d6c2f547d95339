#include "history/days.h"

#include <array>

#include "weather/forecast.h"

namespace nembra {

std::optional<Capture> CaptureTracker::onRefresh(const LocalTime& now, const Readings& readings) {
    const bool captureMinute = (now.hour == 13 || now.hour == 21) && now.minute == 0;
    if (captureMinute) inMinute_ = {dateOf(now), now.hour};
    if (!inMinute_) return std::nullopt;
    const auto [day, hour] = *inMinute_;
    if (!captureMinute) inMinute_.reset();  // this one gives the final value
    return Capture{day, hour, hour == 13 ? readings.t13 : readings.t21, hour == 21 ? readings.t13 : 0};
}

int forecastLevel(std::int32_t t13, std::int32_t t21) {
    // With t13 = t21 the station's thresholds are 11, 8.5, 6.5, 4.5 and 2.5:
    // these temperatures give its six texts in order.
    static constexpr std::array<std::int32_t, 6> oneOfEach = {12, 9, 7, 5, 3, 2};
    const std::string_view text = frostForecast(t13, t21);
    for (std::size_t level = 0; level < oneOfEach.size(); ++level)
        if (frostForecast(oneOfEach[level], oneOfEach[level]) == text) return static_cast<int>(level);
    return 0;
}

std::optional<int> forecastLevelOf(const DayRow& row) {
    if (!row.t21 || !row.forecastT13) return std::nullopt;
    return forecastLevel(*row.forecastT13, *row.t21);
}

std::pair<std::int64_t, std::int64_t> nightAfter(const Date& day) {
    return {utcAtLocal(day, 21), utcAtLocal(addDays(day, 1), 9)};
}

Verdict verdictOf(const DayRow& row) {
    const auto level = forecastLevelOf(row);
    if (!level || !row.nightLo) return Verdict::open;
    const bool frostSeen = *row.nightLo < 0;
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
