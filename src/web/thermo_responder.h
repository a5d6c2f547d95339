// The thermometer page operation: the unit chosen by the last request that
// named one, shared by every client and kept only in memory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nembra {

class StationState;

class ThermoResponder {
public:
    // Reads the temperatures, the sensor status and the time from `state`.
    explicit ThermoResponder(const StationState& state) : state_(state) {}

    // The answer to one request; nothing when it could not be built.
    std::optional<std::string> thermoPage(std::string_view request);

    bool fahrenheitMode() const { return fahrenheitMode_; }

private:
    const StationState& state_;
    bool fahrenheitMode_ = false;
};

}  // namespace nembra
