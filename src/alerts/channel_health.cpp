/*
 * Keeps one channel's retry schedule and failure streak. failedAt puts the next attempt a wait
 * after now and doubles that wait up to the cap. succeeded resets both, so dueAt holds again at
 * once. Each returns a line only at a streak's edge, so a long outage prints two lines.
 */
#include "alerts/channel_health.h"

#include <algorithm>
#include <cmath>

namespace nembra {

ChannelHealth::ChannelHealth(std::string name, double first, double longest)
    : name_(std::move(name)), first_(first), longest_(longest), wait_(first) {}

std::optional<std::string> ChannelHealth::succeeded() {
    ++counts_.sent;
    wait_ = first_;
    nextAttempt_ = 0;
    if (!failing_) return std::nullopt;
    failing_ = false;
    std::string line = "alerts: " + name_ + " works again";
    if (droppedInStreak_) line += "; " + std::to_string(droppedInStreak_) + " older alerts were dropped meanwhile";
    droppedInStreak_ = 0;
    return line;
}

std::optional<std::string> ChannelHealth::failedAt(double now, const std::string& reason) {
    ++counts_.failed;
    nextAttempt_ = now + wait_;
    const double waited = wait_;
    // With 30 and 1800, the waits run 30, 60, 120, 240, 480, 960, then 1800 from the seventh
    // failure on.
    wait_ = std::min(wait_ * 2, longest_);
    if (failing_) return std::nullopt;
    failing_ = true;
    return "alerts: " + name_ + " failed, trying again in " + std::to_string(std::lround(waited)) +
           " s and later: " + reason;
}

}  // namespace nembra
