// What the history keeps per local day: its lowest and highest reading, the
// 13:00 and 21:00 captures with the forecast the station gave from them, and
// the lowest reading of the night that followed (21:00 to 09:00). The forecast
// is checked against the night: frost forecast and frost seen (below 0 °C)
// agree or not.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/readings.h"
#include "history/calendar.h"
#include "weather/forecast.h"

namespace nembra {

struct DayRow {
    Date day;
    std::optional<std::int32_t> lo, hi;  // of the day's readings
    std::optional<std::int32_t> t13;     // captured at 13:00 that day
    std::optional<std::int32_t> t21;     // captured at 21:00 that day
    // The 13:00 value the 21:00 forecast was made with: the station's last
    // capture, which is from an earlier day when it did not run at 13:00.
    std::optional<std::int32_t> forecastT13;
    std::optional<std::int32_t> nightLo;  // of the night after the day, once it is over
    bool nightOver = false;               // the night has been looked at (nightLo may still be empty)
};

// One capture the station made at a refresh of 13:00 or of 21:00.
struct Capture {
    Date day;
    int hour = 13;  // 13 or 21
    std::int32_t value = 0;
    std::int32_t forecastT13 = 0;  // with hour 21: the 13:00 value the forecast used

    bool operator==(const Capture&) const = default;
};

// Follows the tick's refreshes. The station overwrites its capture at every
// refresh of a capture's minute (weather/captures.h), so each of those gives
// the capture so far and the first refresh after that minute gives the final
// one.
class CaptureTracker {
public:
    std::optional<Capture> onRefresh(const LocalTime& now, const Readings& readings);

private:
    std::optional<std::pair<Date, int>> inMinute_;  // the day and hour of the last capture minute seen
};

// The level of the forecast given at the day's 21:00 capture; none without one.
std::optional<FrostLevel> forecastLevelOf(const DayRow& row);

// The night after `day`, as UTC seconds [first, end): 21:00 to 09:00 local.
std::pair<std::int64_t, std::int64_t> nightAfter(const Date& day);

enum class Verdict { open, hit, miss };

// Hit when the 21:00 forecast and the night agree about frost (a minimum
// below 0 °C); open while either is missing.
Verdict verdictOf(const DayRow& row);

struct HitRate {
    int hits = 0;
    int nights = 0;  // with a verdict
};
HitRate hitRateOf(const std::vector<DayRow>& rows);

}  // namespace nembra
