// Whether a publishing target works, told in one line when that changes:
// the first failure and the recovery, never one line per round. It also
// counts the rounds for /metrics and keeps the last error and the time of
// the last success.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "core/clock.h"

namespace nembra {

// How a target's rounds went since start-up.
struct TargetCounts {
    std::uint64_t ok = 0;
    std::uint64_t failed = 0;
    bool failing = false;   // the last round failed
    std::string lastError;  // of the last failed round (UTF-8); empty before one
    // UTC seconds of the last successful round, on the target's clock; none before one.
    std::optional<std::int64_t> lastSuccess;
};

// Written by the publishing worker, read by any thread.
class TargetHealth {
public:
    // `name` says what the target is: "posting to example.org"; `clock`
    // dates the successes and outlives the health.
    TargetHealth(std::string name, const Clock& clock) : name_(std::move(name)), clock_(clock) {}

    // Counts the round; the line to tell, or nothing when the state stayed.
    std::optional<std::string> onRound(bool ok, const std::string& error = {});

    TargetCounts counts() const;

    const std::string& name() const { return name_; }

private:
    const std::string name_;
    const Clock& clock_;
    mutable std::mutex lock_;  // guards counts_
    TargetCounts counts_;
};

}  // namespace nembra
