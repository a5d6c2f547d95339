// The history's keys in settings.ini, read once at start. None of them is
// among the default lines: a missing key means its default. Its port,
// WEB-ServerH Port, is the station's (app/station_ports.cpp): it also serves
// /metrics.
#pragma once

#include "core/settings.h"

namespace nembra {

struct HistoryConfig {
    // History, on unless exactly "0": recording and page.
    bool on = true;
    // History_days: whole days of readings kept; the default when missing,
    // not a number or below 1.
    int days = 0;
};

HistoryConfig historyConfig(const SettingsList& settings);

}  // namespace nembra
