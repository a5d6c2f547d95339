// The camera page operation: every request updates, saves and sends the
// channel states, then gets the page with the states as they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nembra {

class StationState;
class ChannelMatrix;

class CameraResponder {
public:
    // The module status and `img url` come from `state`.
    CameraResponder(const StationState& state, ChannelMatrix& channels) : state_(state), channels_(channels) {}

    // The answer to one request; nothing when the page could not be built.
    // Throws when the channels cannot be saved: the new states stay in
    // memory, the module keeps its outputs and the request goes unanswered.
    std::optional<std::string> cameraPage(std::string_view request);

private:
    const StationState& state_;
    ChannelMatrix& channels_;
};

}  // namespace nembra
