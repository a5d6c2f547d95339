// The page's sections that sum up the stored readings: the lowest and highest
// reading of today and of the last 7, 30 and 365 days, the records, and the
// frost days of the last 12 months. HTML in UTF-8, in °C or °F.
#pragma once

#include <string>
#include <vector>

#include "history/summary.h"
#include "history/units.h"

namespace nembra {

inline constexpr int kExtremeSpans[] = {1, 7, 30, 365};  // local days, today included
inline constexpr int kFrostMonths = 12;                  // this one included

// The extremes of each of kExtremeSpans, in that order.
std::string extremesSection(const std::vector<SpanExtremes>& spans, Unit unit);

std::string recordsSection(const SpanExtremes& records, Unit unit);

// `months`: what storage has of the last kFrostMonths months up to `today`'s,
// oldest first; a month without readings has no row there and a "—" here.
std::string frostSection(const std::vector<MonthFrost>& months, const Date& today, Unit unit);

// The first day of the kFrostMonths months up to `today`'s.
Date firstFrostDay(const Date& today);

}  // namespace nembra
