/*
 * Compares the known devices with the attached ones by identity string, giving the known indices
 * to drop and the attached indices to add in one scan pass.
 */
#include "devices/device_pass.h"

#include <algorithm>
#include <unordered_set>

namespace nembra {

PassPlan planPass(const std::vector<KnownDevice>& known, const std::vector<std::string>& attached) {
    const std::unordered_set<std::string> attachedIdentities(attached.begin(), attached.end());
    std::unordered_set<std::string> liveIdentities;
    PassPlan plan;
    // The walk runs backwards, so vanished indices come last first and the caller can erase them
    // one by one.
    for (std::size_t i = known.size(); i-- > 0;) {
        if (!known[i].lost && attachedIdentities.count(known[i].identity))
            liveIdentities.insert(known[i].identity);
        else
            plan.vanished.push_back(i);
    }
    for (std::size_t i = 0; i < attached.size(); ++i)
        if (liveIdentities.insert(attached[i]).second) plan.added.push_back(i);
    return plan;
}

}  // namespace nembra
