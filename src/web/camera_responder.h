// The camera page operation of a station: every request updates, saves and
// sends the channel states, then gets the page with the states as they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nembra {

class Station;

class CameraResponder {
public:
    explicit CameraResponder(Station& station) : station_(station) {}

    // The answer to one request; nothing when the page could not be built.
    // Throws when the channels cannot be saved: the new states stay in
    // memory, the module keeps its outputs and the request goes unanswered.
    std::optional<std::string> cameraPage(std::string_view request);

private:
    Station& station_;
};

}  // namespace nembra
