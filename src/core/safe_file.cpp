#include "core/safe_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>

#include "core/errors.h"

namespace fs = std::filesystem;

namespace nembra {

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

FileIdentity FileIdentity::of(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::optional<FileIdentity> currentIdentity(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity::of(st);
}

FileAccess FileAccess::of(const struct stat& st) {
    return {static_cast<mode_t>(st.st_mode & 07777), st.st_uid, st.st_gid};
}

void throwFileError(const std::string& what, const fs::path& path) {
    throw FileError(what + " " + path.string() + ": " + std::strerror(errno));
}

void writeAll(int fd, std::string_view bytes, const fs::path& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throwFileError("cannot write", path);
        done += static_cast<std::size_t>(n);
    }
}

namespace {

[[noreturn]] void throwNotRegular(const fs::path& path) { throw FileError(path.string() + " is not a regular file"); }

Fd openRegular(const fs::path& path, struct stat& st) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer, for ever.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) throwFileError("cannot open", path);
    if (::fstat(fd.get(), &st) != 0) throwFileError("cannot read the status of", path);
    if (!S_ISREG(st.st_mode)) throwNotRegular(path);
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) throwFileError("cannot open", path);
    return fd;
}

std::string readAll(int fd, const fs::path& path) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throwFileError("cannot read", path);
        if (n == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

// Makes a rename or link itself durable. Best effort: the file is complete
// either way.
void syncFolder(const fs::path& folder) {
    Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

// Letters and digits for a temporary name. The randomness only makes a
// planted name unlikely to be met; O_EXCL is what makes one harmless.
std::string randomEnding() {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char raw[8];
    if (::getrandom(raw, sizeof raw, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof raw)) {
        static std::atomic<std::uint64_t> counter{0};
        const std::uint64_t mix =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            (counter++ << 40) ^ static_cast<std::uint64_t>(::getpid());
        std::memcpy(raw, &mix, sizeof raw);
    }
    std::string ending;
    for (unsigned char c : raw) ending += kLetters[c % (sizeof kLetters - 1)];
    return ending;
}

// Tries names beside `target` ending in random letters until `create`
// succeeds; `create` fails with errno EEXIST when the name exists.
fs::path claimUniqueName(const fs::path& target, const std::function<bool(const fs::path&)>& create) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path name = target;
        name += "." + randomEnding() + ".tmp";
        if (create(name)) return name;
        if (errno != EEXIST) throwFileError("cannot create", name);
    }
    throwFileError("cannot create a temporary file for", target);
}

// A new file beside `target`, removed again unless it took the target's
// place. Where the file system allows, it has no name until it is complete
// (O_TMPFILE), so a crash or a kill in the middle leaves nothing behind.
class TempFile {
public:
    explicit TempFile(const fs::path& target);
    ~TempFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Writes the bytes, sets mode and owner and flushes them to disk.
    FileIdentity fill(std::string_view bytes, const FileAccess& access);
    void renameOver(const fs::path& target);
    bool linkAs(const fs::path& name);

private:
    void nameAndClose();
    const fs::path& shownPath() const { return path_.empty() ? target_ : path_; }

    fs::path target_;
    fs::path path_;  // empty while the file has no name
    Fd fd_;
};

TempFile::TempFile(const fs::path& target) : target_(target) {
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    fd_ = Fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (fd_.get() >= 0) return;
    // A file system without O_TMPFILE says EOPNOTSUPP, an older kernel
    // EISDIR or EINVAL: a named file then.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) throwFileError("cannot create a file in", folder);
    path_ = claimUniqueName(target, [this](const fs::path& name) {
        // With O_CREAT, O_EXCL never opens a name that exists: a link, a
        // hard link or a FIFO planted there is refused.
        fd_ = Fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        return fd_.get() >= 0;
    });
}

FileIdentity TempFile::fill(std::string_view bytes, const FileAccess& access) {
    writeAll(fd_.get(), bytes, shownPath());
    // Root saving another user's file leaves it theirs. Anyone else may not
    // give a file away (EPERM), nor may anyone in a user namespace give it to
    // an unmapped user (EINVAL): the file is then the saver's own.
    const bool keepOwner = access.uid != static_cast<uid_t>(-1) || access.gid != static_cast<gid_t>(-1);
    if (keepOwner && ::fchown(fd_.get(), access.uid, access.gid) != 0 && errno != EPERM && errno != EINVAL)
        throwFileError("cannot set the owner of", shownPath());
    // After the owner: a change of owner clears the set-ID bits.
    if (::fchmod(fd_.get(), access.mode) != 0) throwFileError("cannot set permissions of", shownPath());
    if (::fsync(fd_.get()) != 0) throwFileError("cannot flush", shownPath());
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) throwFileError("cannot read the status of", shownPath());
    return FileIdentity::of(st);
}

void TempFile::nameAndClose() {
    if (path_.empty()) {
        // linkat never replaces: a name planted meanwhile is passed over.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
        path_ = claimUniqueName(target_, [&self](const fs::path& name) {
            return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        });
    }
    if (::close(fd_.release()) != 0) throwFileError("cannot close", path_);
}

void TempFile::renameOver(const fs::path& target) {
    nameAndClose();
    if (::rename(path_.c_str(), target.c_str()) != 0) throwFileError("cannot replace", target);
    path_.clear();
    syncFolder(target.parent_path());
}

bool TempFile::linkAs(const fs::path& name) {
    nameAndClose();
    // Unlike rename, link never replaces what is at the name.
    if (::link(path_.c_str(), name.c_str()) != 0) {
        if (errno == EEXIST) return false;
        throwFileError("cannot create", name);
    }
    syncFolder(name.parent_path());
    return true;
}

FileAccess accessToKeep(const fs::path& target, mode_t newMode, AtTheName policy) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) {
        if (errno != ENOENT) throwFileError("cannot read the status of", target);
        return FileAccess{newMode};
    }
    if (S_ISREG(st.st_mode)) return FileAccess::of(st);
    if (policy == AtTheName::keepTheFile) throwNotRegular(target);
    return FileAccess{newMode};
}

}  // namespace

Fd openRegularFile(const fs::path& path) {
    struct stat st {};
    return openRegular(path, st);
}

FileContent readRegularFile(const fs::path& path) {
    struct stat st {};
    Fd fd = openRegular(path, st);
    return FileContent{readAll(fd.get(), path), FileIdentity::of(st)};
}

fs::path resolveLinks(const fs::path& path) {
    fs::path at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::error_code ec;
        const fs::path next = fs::read_symlink(at, ec);
        if (ec) throw FileError("cannot read the link " + at.string() + ": " + ec.message());
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    errno = ELOOP;
    throwFileError("cannot follow the links at", path);
}

FileIdentity replaceFile(const fs::path& path, std::string_view bytes, mode_t newMode, AtTheName policy) {
    const fs::path target = policy == AtTheName::keepTheFile ? resolveLinks(path) : path;
    const FileAccess access = accessToKeep(target, newMode, policy);
    TempFile temp(target);
    const FileIdentity identity = temp.fill(bytes, access);
    temp.renameOver(target);
    return identity;
}

bool createFileOnce(const fs::path& path, std::string_view bytes, const FileAccess& access) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) return false;  // no file written only to be thrown away
    TempFile temp(path);
    temp.fill(bytes, access);
    return temp.linkAs(path);
}

}  // namespace nembra
