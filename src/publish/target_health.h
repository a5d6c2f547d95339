// Whether a publishing target works, told in one line when that changes:
// the first failure and the recovery, never one line per round.
#pragma once

#include <optional>
#include <string>

namespace nembra {

class TargetHealth {
public:
    // `name` says what the target is: "posting to example.org".
    explicit TargetHealth(std::string name) : name_(std::move(name)) {}

    // The line to tell after a round, or nothing when the state stayed.
    std::optional<std::string> onRound(bool ok, const std::string& error = {});

    const std::string& name() const { return name_; }

private:
    std::string name_;
    bool failing_ = false;
};

}  // namespace nembra
