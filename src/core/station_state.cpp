/*
 * Wraps every read and write of the settings list and its file in one mutex, so no reader sees a
 * half-applied update.
 */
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

void StationState::loadSettings(const SettingsFile::Warning& warn) {
    std::lock_guard guard(settingsLock_);
    settings_ = settingsFile_.load(warn);
}

void StationState::saveSettingValues(const std::vector<std::pair<std::string, std::string>>& values) {
    std::lock_guard guard(settingsLock_);
    for (const auto& [name, value] : values) settings_.setValue(name, value);
    // The file is saved while the lock is still held, so two savers cannot interleave their
    // entries in the file.
    settingsFile_.save(settings_);
}

}  // namespace nembra
