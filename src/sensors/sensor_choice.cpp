#include "sensors/sensor_choice.h"

#include <tuple>

#include "sensors/sensor_names.h"

namespace nembra {

// hwmon also lists the computer's own chips (processor, disks, board): one
// of them is the station's reading only when the setting names it. The
// station's own thermometer is never among the choice: it shows its reading
// whenever it is there.
bool SensorChoice::fits(const std::string& name) const {
    const SensorKind kind = sensorKindOf(name);
    if (kind == SensorKind::station) return false;
    return wanted_.empty() ? kind != SensorKind::hwmon : name == wanted_;
}

bool SensorChoice::sample(const SensorSample& sample) {
    if (!fits(sample.name)) return false;
    auto [it, added] = known_.try_emplace(sample.name, Known{nextSeen_, {}});
    if (added) ++nextSeen_;
    it->second.centiCelsius = sample.centiCelsius;
    return choose();
}

bool SensorChoice::lost(const std::string& name) {
    const auto it = known_.find(name);
    if (it == known_.end()) return false;
    it->second.centiCelsius.reset();
    return choose();
}

bool SensorChoice::choose() {
    std::optional<Shown> best;
    std::tuple<SensorKind, std::uint64_t> bestRank{};
    for (const auto& [name, known] : known_) {
        if (!known.centiCelsius) continue;
        const std::tuple rank{sensorKindOf(name), known.firstSeen};
        if (!best || rank < bestRank) {
            best = Shown{name, *known.centiCelsius};
            bestRank = rank;
        }
    }
    if (best == shown_) return false;
    shown_ = std::move(best);
    return true;
}

}  // namespace nembra
