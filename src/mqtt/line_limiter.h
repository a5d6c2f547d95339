// Keeps a flood of one kind of complaint (bad command payloads, say) from
// filling the journal: the first line goes out at once, later ones at most
// once per interval, each saying how many were held back meanwhile.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace nembra {

class LineLimiter {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit LineLimiter(std::chrono::seconds interval) : interval_(interval) {}

    // One more event at `now`. When a line may be written: how many events
    // were held back since the last line. Otherwise nullopt, and this event
    // counts as held back.
    std::optional<std::size_t> allow(TimePoint now);

private:
    std::chrono::seconds interval_;
    std::optional<TimePoint> lastLine_;
    std::size_t heldBack_ = 0;
};

}  // namespace nembra
