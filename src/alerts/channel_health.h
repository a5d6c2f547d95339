// When a failing alert channel is tried again and what standard error hears
// of it: one line when a streak of failures starts, one when it works again.
// Plain logic on a monotonic time in seconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace nembra {

struct ChannelCounts {
    std::uint64_t sent = 0;
    std::uint64_t failed = 0;   // attempts that failed (each retry counts)
    std::uint64_t dropped = 0;  // alerts the full queue pushed out

    bool operator==(const ChannelCounts&) const = default;
};

class ChannelHealth {
public:
    // Retries wait `first` seconds, doubling to `longest`.
    ChannelHealth(std::string name, double first = 30, double longest = 1800);

    // An attempt at `now` worked; the line to print when a streak ends.
    std::optional<std::string> succeeded();
    // An attempt at `now` failed for `reason`; the line to print when a streak
    // starts. The next attempt waits.
    std::optional<std::string> failedAt(double now, const std::string& reason);
    // The queue was full: the oldest alert went.
    void dropped() {
        ++counts_.dropped;
        ++droppedInStreak_;
    }

    bool dueAt(double now) const { return now >= nextAttempt_; }
    double nextAttempt() const { return nextAttempt_; }
    const ChannelCounts& counts() const { return counts_; }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    double first_;
    double longest_;
    double wait_;
    double nextAttempt_ = 0;
    bool failing_ = false;
    std::uint64_t droppedInStreak_ = 0;
    ChannelCounts counts_;
};

}  // namespace nembra
