// How the publishing rounds went, per target: counted by the publishing
// module at the end of each post and upload, read by the history's metrics.
// Any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace nembra {

struct PublishCounters {
    std::atomic<std::uint64_t> microblogOk{0};
    std::atomic<std::uint64_t> microblogFailed{0};
    std::atomic<std::uint64_t> ftpOk{0};
    std::atomic<std::uint64_t> ftpFailed{0};
};

}  // namespace nembra
