/*
 * Names the capture due at a refresh: t13 or t21, only during minute 13:00 or 21:00.
 */
#include "weather/captures.h"

namespace nembra {

std::optional<DailyCapture> captureDueAt(const LocalTime& refresh) {
    if (refresh.minute != 0) return std::nullopt;
    if (refresh.hour == 13) return DailyCapture::t13;
    if (refresh.hour == 21) return DailyCapture::t21;
    return std::nullopt;
}

}  // namespace nembra
