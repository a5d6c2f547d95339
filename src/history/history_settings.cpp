/*
 * Reads the history switch and the number of days kept; a days value that is missing, not an
 * integer or below 1 falls back to the key's default.
 */
#include "history/history_settings.h"

#include "core/setting_keys.h"

namespace nembra {

namespace {

int historyDays(const SettingsList& settings) {
    const auto days = convertInteger(settings.value(keys::historyDays.name));
    return days && *days >= 1 ? *days : defaultInteger(keys::historyDays);
}

}  // namespace

HistoryConfig historyConfig(const SettingsList& settings) {
    return HistoryConfig{
        .on = switchOn(keys::history, settings.value(keys::history.name)),
        .days = historyDays(settings),
    };
}

}  // namespace nembra
