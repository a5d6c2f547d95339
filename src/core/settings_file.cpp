/*
 * Decides where the station's files live, creates settings.ini with defaults when missing, and
 * reads and saves it through the safe-file helpers. SettingsFile keeps the bytes and file identity
 * of its last load or save so save can skip a write the file already holds, and a load that met a
 * NUL byte keeps those bytes until the first write moves them to a backup.
 */
#include "core/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/errors.h"

namespace fs = std::filesystem;

namespace nembra {

AppPaths AppPaths::inFolder(const fs::path& folder) {
    return AppPaths{folder, folder / "settings.ini", folder / "zpt.txt", folder};
}

std::string caBundlePath(const fs::path& folder, std::string_view setting) {
    if (setting.empty()) return {};
    const fs::path path(setting);
    return (path.is_absolute() ? path : folder / path).string();
}

fs::path stationFolder(const fs::path& programFolder, const char* stateDirectory, const char* xdgStateHome,
                       const char* home) {
    auto set = [](const char* value) { return value && *value; };
    if (set(stateDirectory)) {
        // Only the first colon-separated entry counts: "/var/lib/a:/var/lib/b" gives /var/lib/a,
        // and a value starting with a colon falls through to the rules below.
        const std::string first = std::string(stateDirectory).substr(0, std::string(stateDirectory).find(':'));
        if (!first.empty()) return first;
    }
    const std::string program = programFolder.lexically_normal().string();
    if (!program.starts_with("/usr/")) return programFolder;
    // A relative XDG_STATE_HOME is ignored, and HOME is used instead.
    if (set(xdgStateHome) && xdgStateHome[0] == '/') return fs::path(xdgStateHome) / "nembra";
    if (set(home)) return fs::path(home) / ".local" / "state" / "nembra";
    return {};
}

AppPaths AppPaths::ofExecutable() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) throw FileError("cannot locate the executable: " + ec.message());
    const fs::path program = exe.parent_path();
    const fs::path folder =
        stationFolder(program, std::getenv("STATE_DIRECTORY"), std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
    if (folder.empty()) throw FileError("no folder for the station's files: set HOME or STATE_DIRECTORY");
    if (folder != program) {
        fs::create_directories(folder, ec);  // the user's own state folder
        if (ec) throw FileError("cannot create " + folder.string() + ": " + ec.message());
    }
    AppPaths paths = inFolder(folder);
    // inFolder set programFolder to the state folder; the executable's folder replaces it so
    // plug-ins are found beside the program.
    paths.programFolder = program;
    return paths;
}

fs::path AppPaths::pluginPath(const std::string& name) const { return programFolder / ("vx_" + name + ".so"); }

void ensureSettingsFile(const fs::path& path) {
    // O_EXCL: an existing name, a link or a FIFO too, is never opened here.
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        if (errno != EEXIST) throwFileError("cannot create", path);
        openRegularFile(path);  // a FIFO or a folder there fails now, with its name
        return;
    }
    writeAll(fd.get(), defaultSettingsText(), path);
    // Released first so Fd does not close the descriptor again; a failed close is still a
    // FileError.
    if (::close(fd.release()) != 0) throwFileError("cannot close", path);
}

SettingsList loadSettingsFile(const fs::path& path) { return SettingsList::parse(readRegularFile(path).bytes); }

void saveSettingsFile(const fs::path& path, const SettingsList& list) {
    replaceFile(path, list.serialize(), 0600, AtTheName::keepTheFile);
}

SettingsList SettingsFile::load(const Warning& warn) {
    FileContent content = readRegularFile(path_);
    // A backup pending from an earlier load is dropped, so only the latest read can be kept aside.
    cutOriginal_.reset();
    if (const auto nul = content.bytes.find('\0'); nul != std::string::npos) {
        warn(nulByteWarning(path_, nul));
        cutOriginal_ = content.bytes;
    }
    SettingsList list = SettingsList::parse(content.bytes);
    // bytes_ holds the whole file, NUL and rest included, so the serialized list never equals it
    // and the next save always writes.
    bytes_ = std::move(content.bytes);
    stored_ = content.identity;
    return list;
}

void SettingsFile::save(const SettingsList& list) {
    std::string bytes = list.serialize();
    if (stored_ && bytes == bytes_ && currentIdentity(path_) == stored_) return;
    if (cutOriginal_) keepOriginalAside();
    stored_.reset();  // until the new bytes are in place
    // If replaceFile throws, stored_ stays empty and the next save writes even unchanged bytes.
    stored_ = replaceFile(path_, bytes, 0600, AtTheName::keepTheFile);
    bytes_ = std::move(bytes);
}

void SettingsFile::keepOriginalAside() {
    // Links are resolved so the backup lands beside the real file with its mode; a failed stat
    // uses a default FileAccess.
    const fs::path target = resolveLinks(path_);
    struct stat st {};
    const FileAccess access = ::stat(target.c_str(), &st) == 0 ? FileAccess::of(st) : FileAccess{};
    fs::path backup = target;
    backup += ".bak";
    createFileOnce(backup, *cutOriginal_, access);  // an older backup stays as it is
    // Cleared only after createFileOnce returns, so a backup that threw is tried again on the next
    // save.
    cutOriginal_.reset();
}

std::string nulByteWarning(const fs::path& path, std::size_t offset) {
    return path.string() + ": the text ends at a NUL byte at offset " + std::to_string(offset) +
           "; the rest is ignored";
}

}  // namespace nembra
