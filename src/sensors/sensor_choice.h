// Which of the sensors beside the station's own thermometer gives the
// station's reading while that thermometer is absent. Without a wanted name: TEMPer sticks first, then 1-wire
// probes, and among one kind the one found first; never an hwmon sensor,
// which is most often a chip of the computer itself. With a wanted name (the
// setting Sensor): that sensor alone, hwmon ones too. Only samples with a
// temperature count. Plain; one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/sensor_sample.h"

namespace nembra {

class SensorChoice {
public:
    struct Shown {
        std::string name;
        std::int32_t centiCelsius = 0;
        bool operator==(const Shown&) const = default;
    };

    explicit SensorChoice(std::string wanted = {}) : wanted_(std::move(wanted)) {}

    // Each returns whether the shown reading changed: another sensor,
    // another value, or none any more.
    bool sample(const SensorSample& sample);
    bool lost(const std::string& name);

    // None while no sensor that fits answers.
    const std::optional<Shown>& shown() const { return shown_; }

private:
    struct Known {
        std::uint64_t firstSeen;  // keeps its place when it comes back
        std::optional<std::int32_t> centiCelsius;
    };

    bool choose();
    bool fits(const std::string& name) const;

    std::string wanted_;
    std::map<std::string, Known> known_;
    std::uint64_t nextSeen_ = 0;
    std::optional<Shown> shown_;
};

}  // namespace nembra
