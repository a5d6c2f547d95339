// Whether the frost forecast is known: it is made from the day's 13:00 and
// 21:00 captures, and the station's t13 and t21 are zeros at start (or
// yesterday's after midnight) until it makes them. Follows the tick's
// refreshes as the station captures at them (weather/captures.h).
#pragma once

#include <optional>
#include <tuple>

#include "core/clock.h"

namespace nembra {

class TodaysCaptures {
public:
    // At every refresh, with its local time and whether a real reading
    // existed then (a capture of no reading is none). True once both of
    // that day's captures were made.
    bool onRefresh(const LocalTime& now, bool readingKnown);

private:
    using Day = std::tuple<int, int, int>;  // year, month, day
    std::optional<Day> day13_, day21_;
};

}  // namespace nembra
