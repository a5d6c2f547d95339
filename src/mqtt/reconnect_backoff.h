// When to try the broker again: 1 s after the first failure, then 2, 4, 8,
// 16, 32 and 60 s from then on. A connection that was accepted but ended
// within a minute does not start the row again, so a broker that accepts and
// drops at once is not asked every second.
#pragma once

#include <chrono>
#include <optional>

namespace nembra {

class ReconnectBackoff {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    static constexpr std::chrono::seconds kFirst{1};
    static constexpr std::chrono::seconds kLongest{60};
    static constexpr std::chrono::seconds kSteady{60};  // a connection this old has proven itself

    // The broker accepted the login at `now`.
    void connected(TimePoint now) { connectedAt_ = now; }

    // An attempt failed, or the connection ended, at `now`: the pause before
    // the next attempt.
    std::chrono::seconds failed(TimePoint now);

private:
    int failures_ = 0;
    std::optional<TimePoint> connectedAt_;
};

}  // namespace nembra
