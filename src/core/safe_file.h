// Reading and replacing the station's own files without trusting what sits at
// their names: a FIFO or a device there is never waited on, a link planted at
// a temporary name is never followed, and a crash or a full disk never leaves
// a cut file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nembra {

// An open file descriptor, closed when the object goes.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd();
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// What tells one version of a file from the next. A rewrite in place changes
// the size or the modification time, a replacement the inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNs = 0;

    static FileIdentity of(const struct stat& st);
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path`, links followed; none when there is no
// such file.
std::optional<FileIdentity> currentIdentity(const std::filesystem::path& path);

// The mode and owner a new version of a file is given; -1 leaves the owner
// or the group as the creating process makes them.
struct FileAccess {
    mode_t mode = 0600;
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);

    static FileAccess of(const struct stat& st);
};

// FileError "<what> <path>: <errno's text>".
[[noreturn]] void throwFileError(const std::string& what, const std::filesystem::path& path);

// Writes all of `bytes`, going on after a short write. Throws FileError.
void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path);

struct FileContent {
    std::string bytes;
    FileIdentity identity;  // taken before the read, so a change during it shows later
};

// Opens a file for reading without waiting, even on a FIFO: FileError
// "<path> is not a regular file" for anything but a regular file (links are
// followed). Throws FileError with the reason when it cannot be opened.
Fd openRegularFile(const std::filesystem::path& path);

// The whole content of a regular file (see openRegularFile). Throws FileError.
FileContent readRegularFile(const std::filesystem::path& path);

// Where a chain of symbolic links at `path` ends; `path` itself when it is no
// link. The end need not exist. Throws FileError on a loop.
std::filesystem::path resolveLinks(const std::filesystem::path& path);

// What a replacement does with what it finds at the name.
enum class AtTheName {
    // A link is followed and its target replaced, so the link stays; the old
    // file's mode and owner are kept; anything there but a regular file is a
    // FileError (settings.ini).
    keepTheFile,
    // Whatever is there, a link or a FIFO too, is replaced by a plain file;
    // only an old regular file passes on its mode and owner (zpt.txt).
    replaceAnything,
};

// Writes `bytes` to a new file in the folder of the file it replaces, gives
// it the old file's mode and owner, or `newMode` when there was none, flushes
// it to disk, renames it over the old file and flushes the folder. The new
// file has no name until it is complete (O_TMPFILE), then a unique one; where
// the file system lacks O_TMPFILE it is created under a unique name with
// O_EXCL and O_NOFOLLOW. Returns the new file's identity. Throws FileError;
// the old file is then whole and the new one gone.
FileIdentity replaceFile(const std::filesystem::path& path, std::string_view bytes, mode_t newMode, AtTheName policy);

// Writes `bytes` to `path` in the same safe way, but only when nothing at all
// is there yet: false, and nothing changed, when something is (a link too).
// Throws FileError.
bool createFileOnce(const std::filesystem::path& path, std::string_view bytes, const FileAccess& access);

}  // namespace nembra
