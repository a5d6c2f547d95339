#include "core/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/errors.h"

namespace fs = std::filesystem;

namespace nembra {

AppPaths AppPaths::inFolder(const fs::path& folder) {
    return AppPaths{folder, folder / "settings.ini", folder / "zpt.txt"};
}

AppPaths AppPaths::ofExecutable() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) throw FileError("cannot locate the executable: " + ec.message());
    return inFolder(exe.parent_path());
}

fs::path AppPaths::pluginPath(const std::string& name) const {
#ifdef _WIN32
    return folder / ("vx_" + name + ".dll");
#else
    return folder / ("vx_" + name + ".so");
#endif
}

namespace {

[[noreturn]] void throwFileError(const std::string& what, const fs::path& path) {
    throw FileError(what + " " + path.string() + ": " + std::strerror(errno));
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { if (fd_ >= 0) ::close(fd_); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { int fd = fd_; fd_ = -1; return fd; }

private:
    int fd_;
};

void writeAll(int fd, const std::string& bytes, const fs::path& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throwFileError("cannot write", path);
        done += static_cast<std::size_t>(n);
    }
}

void closeChecked(Fd& fd, const fs::path& path) {
    if (::close(fd.release()) != 0) throwFileError("cannot close", path);
}

// Makes the rename itself durable. Best effort: the new file is complete
// either way.
void syncFolder(const fs::path& folder) {
    Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace

void ensureSettingsFile(const fs::path& path) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        if (errno == EEXIST) return;
        throwFileError("cannot create", path);
    }
    writeAll(fd.get(), defaultSettingsText(), path);
    closeChecked(fd, path);
}

SettingsList loadSettingsFile(const fs::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throwFileError("cannot open", path);
    std::string bytes;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throwFileError("cannot read", path);
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return SettingsList::parse(bytes);
}

void saveSettingsFile(const fs::path& path, const SettingsList& list) {
    mode_t mode = 0600;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;

    fs::path temp = path;
    temp += ".tmp";
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.get() < 0) throwFileError("cannot create", temp);
    try {
        if (::fchmod(fd.get(), mode) != 0) throwFileError("cannot set permissions of", temp);
        writeAll(fd.get(), list.serialize(), temp);
        if (::fsync(fd.get()) != 0) throwFileError("cannot flush", temp);
        closeChecked(fd, temp);
        if (::rename(temp.c_str(), path.c_str()) != 0) throwFileError("cannot replace", path);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    syncFolder(path.parent_path());
}

}  // namespace nembra
