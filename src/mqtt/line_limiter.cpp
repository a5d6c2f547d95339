/*
 * Lets one journal line through per interval, counting the events suppressed in between.
 */
#include "mqtt/line_limiter.h"

namespace nembra {

std::optional<std::size_t> LineLimiter::allow(TimePoint now) {
    // The first event always passes.
    if (lastLine_ && now - *lastLine_ < interval_) {
        ++heldBack_;
        return std::nullopt;
    }
    lastLine_ = now;
    const std::size_t held = heldBack_;
    heldBack_ = 0;
    return held;
}

}  // namespace nembra
