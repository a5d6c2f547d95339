// The state the main thread shares with the tick, the publishing worker and
// the page servers. The temperatures and flags are atomics; the settings list
// sits behind a lock of its own, reached only through the operations below.
// The status texts belong to the main thread alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/cp1251.h"
#include "core/journal.h"
#include "core/readings.h"
#include "core/setting_keys.h"
#include "core/settings.h"
#include "core/settings_file.h"

namespace nembra {

class StationState {
public:
    explicit StationState(AppPaths p, const Clock& c = systemClock())
        : paths(std::move(p)), clock(c), settingsFile_(paths.settingsPath) {}

    const AppPaths paths;
    const Clock& clock;

    std::atomic<std::int32_t> curTemp{0};
    std::atomic<std::int32_t> t13{0};
    std::atomic<std::int32_t> t21{0};

    // Main thread only.
    std::string sensorStatus{"датчик отсутствует"_cp};
    std::string moduleStatus{"Varkel отсутствует"_cp};

    Readings readings() const { return Readings{curTemp.load(), t13.load(), t21.load()}; }

    // The value of one setting (see SettingsList::value). Any thread.
    std::string settingValue(std::string_view name) const;

    // An on/off key read by its own rule (see switchOn). Any thread.
    bool settingOn(const SettingKey& key) const { return switchOn(key, settingValue(key.name)); }

    // A copy of the whole list, for a reader that needs several values that
    // belong together.
    SettingsList settings() const;

    // Reads settings.ini into the list (start-up). A NUL byte in the file
    // ends its text: one line saying where goes to `warn`, by default to
    // standard error. Throws FileError.
    void loadSettings(const SettingsFile::Warning& warn = journalLine);

    // Sets the entries, then rewrites settings.ini, as one step; a file that
    // already holds exactly these settings is left untouched. Throws
    // FileError; the list keeps the new values either way.
    void saveSettingValues(const std::vector<std::pair<std::string, std::string>>& values);

private:
    mutable std::mutex settingsLock_;  // guards the two below
    SettingsList settings_;
    SettingsFile settingsFile_;
};

}  // namespace nembra
