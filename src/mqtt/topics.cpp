#include "mqtt/topics.h"

namespace nembra {

namespace {

std::string_view kindLevel(SwitchKind kind) { return kind == SwitchKind::Output ? "output" : "hold"; }

}  // namespace

std::string Topics::switchState(SwitchTarget target) const {
    return base_ + "/" + std::string(kindLevel(target.kind)) + "/" + std::to_string(target.channel);
}

std::vector<std::string> Topics::commandFilters() const { return {base_ + "/output/+/set", base_ + "/hold/+/set"}; }

std::optional<SwitchTarget> Topics::commandTarget(std::string_view topic) const {
    for (const SwitchKind kind : {SwitchKind::Output, SwitchKind::Hold})
        for (int channel = 0; channel < kSwitchChannels; ++channel)
            if (topic == switchCommand({kind, channel})) return SwitchTarget{kind, channel};
    return std::nullopt;
}

std::optional<bool> switchPayload(std::string_view payload) {
    if (payload == "ON") return true;
    if (payload == "OFF") return false;
    return std::nullopt;
}

}  // namespace nembra
