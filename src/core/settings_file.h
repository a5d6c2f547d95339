// Where the station's files live and how settings.ini is created, read and saved.
#pragma once

#include <filesystem>
#include <string>

#include "core/settings.h"

namespace nembra {

struct AppPaths {
    std::filesystem::path folder;        // the executable's folder
    std::filesystem::path settingsPath;  // folder / "settings.ini"
    std::filesystem::path reportPath;    // folder / "zpt.txt"

    // From the running executable (/proc/self/exe), wherever it was started from.
    static AppPaths ofExecutable();
    static AppPaths inFolder(const std::filesystem::path& folder);

    // The voice plug-in library "vx_<name>" with the platform's library suffix.
    std::filesystem::path pluginPath(const std::string& name) const;
};

// Creates the file with the default settings, readable and writable by the
// owner only, when no file exists. An existing file is left as it is.
// Throws FileError.
void ensureSettingsFile(const std::filesystem::path& path);

// Throws FileError.
SettingsList loadSettingsFile(const std::filesystem::path& path);

// Writes the whole list to a temporary file beside the settings file, with
// the same permissions, flushes it to disk and renames it over the old file,
// so a crash or a full disk never leaves a cut settings file. Throws FileError.
void saveSettingsFile(const std::filesystem::path& path, const SettingsList& list);

}  // namespace nembra
