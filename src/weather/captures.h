// The day's two captures of the reading, from which the frost forecast is
// made: a refresh during the minute 13:00 (21:00) stores the reading as t13
// (t21), and later refreshes in the same minute overwrite it, so the last
// one before 13:01 (21:01) counts.
#pragma once

#include <optional>

#include "core/clock.h"

namespace nembra {

// The hour of day names the capture.
enum class DailyCapture : int { t13 = 13, t21 = 21 };

// The capture a refresh at the local time `refresh` stores; none outside
// the minutes 13:00 and 21:00.
std::optional<DailyCapture> captureDueAt(const LocalTime& refresh);

inline int captureHour(DailyCapture capture) { return static_cast<int>(capture); }

}  // namespace nembra
