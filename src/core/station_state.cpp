#include "core/station_state.h"

namespace nembra {

std::string StationState::settingValue(std::string_view name) const {
    std::lock_guard guard(settingsLock_);
    return settings_.value(name);
}

SettingsList StationState::settings() const {
    std::lock_guard guard(settingsLock_);
    return settings_;
}

void StationState::loadSettings() {
    SettingsList loaded = loadSettingsFile(paths.settingsPath);
    std::lock_guard guard(settingsLock_);
    settings_ = std::move(loaded);
}

void StationState::saveSettingValues(const std::vector<std::pair<std::string, std::string>>& values) {
    std::lock_guard guard(settingsLock_);
    for (const auto& [name, value] : values) settings_.setValue(name, value);
    saveSettingsFile(paths.settingsPath, settings_);
}

}  // namespace nembra
