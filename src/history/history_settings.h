// The history's keys in settings.ini. None of them is among the default
// lines: a missing key means its default. Its port, WEB-ServerH Port, is
// the station's (app/station_ports.cpp): it also serves /metrics.
#pragma once

#include "core/settings.h"

namespace nembra {

inline constexpr int kDefaultHistoryDays = 3650;

// History: exactly "0" turns recording off; missing or anything else: on.
bool historyOn(const SettingsList& settings);

// History_days: whole days of readings kept; the default when missing, not a
// number or below 1.
int historyDays(const SettingsList& settings);

}  // namespace nembra
