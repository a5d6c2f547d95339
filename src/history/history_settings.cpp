#include "history/history_settings.h"

#include "core/setting_keys.h"

namespace nembra {

namespace {

int historyDays(const SettingsList& settings) {
    const auto days = convertInteger(settings.value(keys::historyDays.name));
    return days && *days >= 1 ? *days : defaultInteger(keys::historyDays);
}

std::optional<std::uint16_t> historyPort(const SettingsList& settings) {
    const std::string text = valueOrDefault(settings, keys::historyPort);
    if (text.empty() || convertInteger(text) == 0) return std::nullopt;
    return portFromSetting(text, static_cast<std::uint16_t>(defaultInteger(keys::historyPort)));
}

}  // namespace

HistoryConfig historyConfig(const SettingsList& settings) {
    return HistoryConfig{
        .on = switchOn(keys::history, settings.value(keys::history.name)),
        .days = historyDays(settings),
        .port = historyPort(settings),
    };
}

}  // namespace nembra
