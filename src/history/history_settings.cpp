#include "history/history_settings.h"

namespace nembra {

bool historyOn(const SettingsList& settings) { return settings.value("History") != "0"; }

int historyDays(const SettingsList& settings) {
    const auto days = convertInteger(settings.value("History_days"));
    return days && *days >= 1 ? *days : kDefaultHistoryDays;
}

}  // namespace nembra
