// The comparison at the heart of a device scan pass: which devices of the
// controller's list have vanished and which attached devices are new.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace nembra {

// Devices are told apart by identity: the node's path, with the system's
// instance name of the device where there is one (HidDeviceInfo::identity).
struct KnownDevice {
    std::string identity;
    bool lost = false;  // its reader met an error: the node is dead even if its identity is back
};

struct PassPlan {
    std::vector<std::size_t> vanished;  // indices into the known list, last first
    std::vector<std::size_t> added;     // indices into the attached list, in its order
    bool changed() const { return !vanished.empty() || !added.empty(); }
};

// A known device is still attached when a live one has its identity; an
// attached device is new when no live known device has its identity. A lost
// device whose node came back (unplugged and plugged between two passes) is
// therefore removed and found again as a new device; so is one whose node
// came back under a new instance, even if it was never opened.
PassPlan planPass(const std::vector<KnownDevice>& known, const std::vector<std::string>& attached);

}  // namespace nembra
