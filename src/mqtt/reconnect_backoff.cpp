/*
 * Counts failures to double the reconnect pause, capped at kLongest.
 */
#include "mqtt/reconnect_backoff.h"

#include <algorithm>

namespace nembra {

std::chrono::seconds ReconnectBackoff::failed(TimePoint now) {
    if (connectedAt_ && now - *connectedAt_ >= kSteady) failures_ = 0;
    connectedAt_.reset();
    // failures_ 5 gives 32 s; 6 gives 64, capped to 60, and from then on the count stops rising.
    const std::chrono::seconds pause = std::min(kFirst * (1 << std::min(failures_, 6)), kLongest);
    if (pause < kLongest) ++failures_;
    return pause;
}

}  // namespace nembra
