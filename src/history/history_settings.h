// The history's keys in settings.ini, read once at start. None of them is
// among the default lines: a missing key means its default.
#pragma once

#include <cstdint>
#include <optional>

#include "core/settings.h"

namespace nembra {

struct HistoryConfig {
    // History, on unless exactly "0": recording and page.
    bool on = true;
    // History_days: whole days of readings kept; the default when missing,
    // not a number or below 1.
    int days = 0;
    // WEB-ServerH Port: the page's port; the default when the key is
    // missing, none when it is empty or 0, the default again for a text that
    // is not a port (as with the other two ports).
    std::optional<std::uint16_t> port;
};

HistoryConfig historyConfig(const SettingsList& settings);

}  // namespace nembra
