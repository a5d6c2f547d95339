// Makes every write past `bytes` fail with EFBIG, for root too (tests run as
// root in CI, where a read-only file would not fail), as a full disk would,
// until the object goes. SIGXFSZ is ignored meanwhile.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace nembra::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, old_.rlim_max};
        applied_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool applied() const { return applied_; }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
    bool applied_ = false;
};

}  // namespace nembra::test
