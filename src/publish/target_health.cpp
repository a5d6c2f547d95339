/*
 * Counts each publishing round under the lock and returns a message only when a target switches
 * between working and failing.
 */
#include "publish/target_health.h"

namespace nembra {

std::optional<std::string> TargetHealth::onRound(bool ok, const std::string& error) {
    const std::int64_t now = clock_.utcSeconds();
    std::lock_guard guard(lock_);
    ++(ok ? counts_.ok : counts_.failed);
    if (ok) counts_.lastSuccess = now;
    if (!ok) counts_.lastError = error;
    // Nothing to tell while the state holds: a success when not failing, or a failure when already
    // failing.
    if (ok == !counts_.failing) return std::nullopt;
    counts_.failing = !ok;
    if (ok) return name_ + ": works again";
    return name_ + " failed: " + error + " (tried again every round; told again when it works)";
}

TargetCounts TargetHealth::counts() const {
    std::lock_guard guard(lock_);
    return counts_;
}

}  // namespace nembra
