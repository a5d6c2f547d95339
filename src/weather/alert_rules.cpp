/*
 * Decides when alerts are due: it parses "h:mm" times, makes a daily time due once per local date
 * within its late window, tracks limit crossings with re-arming hysteresis, and limits alerts per
 * kind string.
 */
#include "weather/alert_rules.h"

namespace nembra {

namespace {

int dateNumber(const LocalTime& t) { return t.year * 10000 + t.month * 100 + t.day; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<int> minuteOfDay(std::string_view text) {
    const auto colon = text.find(':');
    // One or two hour digits and exactly two minute digits: "8:05" gives 485 and "18:00" gives
    // 1080, while "123:00", ":30" and "8:5" are refused.
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || text.size() != colon + 3) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != colon && !isDigit(text[i])) return std::nullopt;
    const int hour = colon == 1 ? text[0] - '0' : (text[0] - '0') * 10 + (text[1] - '0');
    const int minute = (text[colon + 1] - '0') * 10 + (text[colon + 2] - '0');
    if (hour > 23 || minute > 59) return std::nullopt;
    return hour * 60 + minute;
}

bool DailyMoment::due(const LocalTime& now) {
    const int minute = now.hour * 60 + now.minute;
    // For example, 18:00 with 180 late minutes is due from 18:00 through 21:00 inclusive.
    if (minute < minute_ || minute > minute_ + late_) return false;
    const int date = dateNumber(now);
    if (lastDate_ == date) return false;
    lastDate_ = date;
    return true;
}

std::optional<ThresholdWatch::Crossing> ThresholdWatch::sample(std::int32_t hundredths) {
    std::optional<Crossing> crossing;
    if (above_) {
        if (aboveArmed_ && hundredths > *above_) {
            aboveArmed_ = false;
            crossing = Crossing::above;
        } else if (hundredths <= *above_ - hysteresis_) {
            aboveArmed_ = true;
        }
    }
    if (below_) {
        if (belowArmed_ && hundredths < *below_) {
            belowArmed_ = false;
            crossing = Crossing::below;
        } else if (hundredths >= *below_ + hysteresis_) {
            belowArmed_ = true;
        }
    }
    return crossing;
}

bool AlertRateLimit::allow(const std::string& kind, std::int64_t utcSeconds) {
    const auto it = last_.find(kind);
    // A time before the recorded one, as after a clock set back, is allowed and recorded.
    if (it != last_.end() && utcSeconds - it->second < interval_ && utcSeconds >= it->second) return false;
    last_[kind] = utcSeconds;
    return true;
}

}  // namespace nembra
