#include "publish/target_health.h"

namespace nembra {

std::optional<std::string> TargetHealth::onRound(bool ok, const std::string& error) {
    if (ok == !failing_) return std::nullopt;
    failing_ = !ok;
    if (ok) return name_ + ": works again";
    return name_ + " failed: " + error + " (tried again every round; told again when it works)";
}

}  // namespace nembra
