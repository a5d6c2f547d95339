/*
 * Counts consecutive connections shorter than kShort, and once kInARow are reached it stretches
 * the retry pause.
 */
#include "mqtt/takeover_watch.h"

#include <algorithm>

namespace nembra {

bool TakeoverWatch::ended(TimePoint now) {
    // An end with no recorded connect, such as a failed attempt, changes nothing.
    if (!connectedAt_) return false;
    if (now - *connectedAt_ < kShort) {
        ++shortInARow_;
    } else {  // a connection that lasted: whatever it was, it is over
        shortInARow_ = 0;
        longPauses_ = 0;
    }
    connectedAt_.reset();
    if (shortInARow_ < kInARow || told_) return false;
    told_ = true;
    return true;
}

std::optional<std::chrono::seconds> TakeoverWatch::pause() {
    if (shortInARow_ < kInARow) return std::nullopt;
    // longPauses_ 0 to 3 gives 120, 240 and 480 s, then 960 s capped to 600 s.
    const std::chrono::seconds pause = std::min(kFirstPause * (1 << std::min(longPauses_, 3)), kLongestPause);
    ++longPauses_;
    return pause;
}

}  // namespace nembra
