// What the page sums up from storage beside its charts: the lowest and
// highest reading of a span of local days with the minute it was first
// reached, and the frost days of each month.
#pragma once

#include <cstdint>
#include <optional>

#include "history/calendar.h"

namespace nembra {

struct Extreme {
    std::int32_t celsius = 0;
    Date day;                        // the local day it was reached
    std::optional<std::int64_t> at;  // the minute's start, UTC seconds; none once its minutes are pruned

    bool operator==(const Extreme&) const = default;
};

struct SpanExtremes {
    std::optional<Extreme> lo, hi;  // none without readings in the span

    bool operator==(const SpanExtremes&) const = default;
};

// A month of the local calendar with its days that have readings and, of
// those, the days whose lowest reading was below 0 °C.
struct MonthFrost {
    int year = 1970;
    int month = 1;
    int frostDays = 0;
    int daysWithData = 0;

    bool operator==(const MonthFrost&) const = default;
};

}  // namespace nembra
