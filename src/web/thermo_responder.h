// The thermometer page operation of a station: the unit chosen by the last
// request that named one, shared by every client and kept only in memory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nembra {

class Station;

class ThermoResponder {
public:
    explicit ThermoResponder(Station& station) : station_(station) {}

    // The answer to one request; nothing when it could not be built.
    std::optional<std::string> thermoPage(std::string_view request);

    bool fahrenheitMode() const { return fahrenheitMode_; }

private:
    Station& station_;
    bool fahrenheitMode_ = false;
};

}  // namespace nembra
