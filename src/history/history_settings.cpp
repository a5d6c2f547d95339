#include "history/history_settings.h"

#include <algorithm>

#include "core/cp1251.h"

namespace nembra {

namespace {

constexpr std::string_view kPortKey = "WEB-ServerH Port";

// The list tells an empty value from a missing key only through its entries.
bool hasKey(const SettingsList& settings, std::string_view name) {
    return std::any_of(settings.entries().begin(), settings.entries().end(), [name](const std::string& entry) {
        const auto eq = entry.find('=');
        return eq != std::string::npos && equalsIgnoreCaseCp1251(std::string_view(entry).substr(0, eq), name);
    });
}

}  // namespace

bool historyOn(const SettingsList& settings) { return settings.value("History") != "0"; }

int historyDays(const SettingsList& settings) {
    const auto days = convertInteger(settings.value("History_days"));
    return days && *days >= 1 ? *days : kDefaultHistoryDays;
}

std::optional<std::uint16_t> historyPort(const SettingsList& settings) {
    if (!hasKey(settings, kPortKey)) return kDefaultHistoryPort;
    const std::string text = settings.value(kPortKey);
    if (text.empty() || convertInteger(text) == 0) return std::nullopt;
    return portFromSetting(text, kDefaultHistoryPort);
}

}  // namespace nembra
