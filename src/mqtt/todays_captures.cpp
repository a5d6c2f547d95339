#include "mqtt/todays_captures.h"

#include "weather/captures.h"

namespace nembra {

bool TodaysCaptures::onRefresh(const LocalTime& now, bool readingKnown) {
    const Day today{now.year, now.month, now.day};
    const std::optional<DailyCapture> due = captureDueAt(now);
    // The station overwrites a capture at every refresh of its minute: the
    // last one decides whether it holds a reading.
    if (due) (*due == DailyCapture::t13 ? day13_ : day21_) = readingKnown ? std::optional<Day>(today) : std::nullopt;
    return day13_ == today && day21_ == today;
}

}  // namespace nembra
