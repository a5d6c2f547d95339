// Where the station's files live and how settings.ini is created, read and saved.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/safe_file.h"
#include "core/settings.h"

namespace nembra {

struct AppPaths {
    std::filesystem::path folder;         // the station's files (see stationFolder)
    std::filesystem::path settingsPath;   // folder / "settings.ini"
    std::filesystem::path reportPath;     // folder / "zpt.txt"
    std::filesystem::path programFolder;  // the executable's folder: its modules and voice plug-ins

    // From the running executable (/proc/self/exe), wherever it was started
    // from, and the environment; creates a user's state folder when needed.
    // Throws FileError.
    static AppPaths ofExecutable();
    // Files and program in one folder.
    static AppPaths inFolder(const std::filesystem::path& folder);

    // The voice plug-in library "vx_<name>" with the platform's library suffix.
    std::filesystem::path pluginPath(const std::string& name) const;
};

// A CA bundle setting (Twitter_ca, MQTT_ca): empty for none; a relative
// path is taken in the station's folder `folder`, beside settings.ini, an
// absolute one as it is.
std::string caBundlePath(const std::filesystem::path& folder, std::string_view setting);

// Where the station keeps its files: $STATE_DIRECTORY when the service
// manager gives one (its first entry); for a program installed under /usr,
// which its users cannot write, the user's own state folder
// ($XDG_STATE_HOME/nembra, or ~/.local/state/nembra); otherwise beside the
// executable. Null arguments are unset variables. Empty when no folder fits.
std::filesystem::path stationFolder(const std::filesystem::path& programFolder, const char* stateDirectory,
                                    const char* xdgStateHome, const char* home);

// Creates the file with the default settings, readable and writable by the
// owner only, when no file exists. An existing file is left as it is, but must
// be a regular file (links followed). Throws FileError.
void ensureSettingsFile(const std::filesystem::path& path);

// Never waits on a FIFO: anything but a regular file is a FileError.
// Throws FileError.
SettingsList loadSettingsFile(const std::filesystem::path& path);

// Writes the whole list to a uniquely named temporary file beside the
// settings file, with its mode and owner, flushes it to disk and renames it
// over the old file, so a crash or a full disk never leaves a cut settings
// file. A link at `path` is saved through: its target is replaced and the
// link stays. Throws FileError.
void saveSettingsFile(const std::filesystem::path& path, const SettingsList& list);

// settings.ini as this process last read or wrote it. The camera page saves
// on every request, mostly without a change: a save whose bytes the file
// already holds, when nobody touched the file since (same device, inode, size
// and modification time), writes nothing. Not thread-safe: the owner locks.
class SettingsFile {
public:
    using Warning = std::function<void(const std::string& line)>;

    explicit SettingsFile(std::filesystem::path path) : path_(std::move(path)) {}

    // Reads and parses the file (loadSettingsFile). A NUL byte ends the text
    // there: `warn` gets one line naming its offset. Throws FileError.
    SettingsList load(const Warning& warn);

    // Saves the list (saveSettingsFile) unless the file holds exactly its
    // bytes. The first write after loading a file with a NUL byte first keeps
    // the loaded bytes as "<file>.bak" beside it, unless that exists already.
    // Throws FileError.
    void save(const SettingsList& list);

private:
    void keepOriginalAside();

    std::filesystem::path path_;
    std::string bytes_;                       // as last loaded or saved
    std::optional<FileIdentity> stored_;      // the file's identity then; none after a failed save
    std::optional<std::string> cutOriginal_;  // loaded bytes with a NUL, until kept aside
};

// The line SettingsFile::load gives its Warning for a NUL at `offset`.
std::string nulByteWarning(const std::filesystem::path& path, std::size_t offset);

}  // namespace nembra
