// The history's keys in settings.ini. None of them is among the default
// lines: a missing key means its default.
#pragma once

#include <cstdint>
#include <optional>

#include "core/settings.h"

namespace nembra {

inline constexpr std::uint16_t kDefaultHistoryPort = 8502;
inline constexpr int kDefaultHistoryDays = 3650;

// History: exactly "0" turns recording off; missing or anything else: on.
bool historyOn(const SettingsList& settings);

// History_days: whole days of readings kept; the default when missing, not a
// number or below 1.
int historyDays(const SettingsList& settings);

// WEB-ServerH Port: the history page's port; 8502 when the key is missing,
// none when it is empty or 0, 8502 again for a text that is not a port (as
// with the other two ports).
std::optional<std::uint16_t> historyPort(const SettingsList& settings);

}  // namespace nembra
