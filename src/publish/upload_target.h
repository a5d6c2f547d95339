// One place the reading goes each publishing round: the microblog, the FTP
// server, a weather network. The publisher sees only this interface; each
// target's transport lives in its own folder, targets/<name>/.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "publish/target_health.h"

namespace nembra {

class StationState;

class UploadTarget {
public:
    // `destination` says where the target goes, for the journal: "posting
    // to https://example.org". Never an account or a password.
    explicit UploadTarget(std::string destination) : health_(std::move(destination)) {}
    virtual ~UploadTarget() = default;
    UploadTarget(const UploadTarget&) = delete;
    UploadTarget& operator=(const UploadTarget&) = delete;

    // Once, on the main thread before the first round (a login, say). False
    // keeps the target off for this run. Throws NetworkError when an
    // exchange fails, and when `cancelled` turns true meanwhile.
    virtual bool start(const std::atomic<bool>& cancelled);

    // One upload with the temperature the tick saw, counted in counts(). A
    // failure is dropped (the next round tries again); the result is the line
    // to tell when the target stops or starts working. A round ended by
    // `cancelled` counts as nothing.
    std::optional<std::string> round(std::int32_t temp, const std::atomic<bool>& cancelled);

    const std::string& destination() const { return health_.name(); }
    TargetCounts counts() const { return health_.counts(); }

protected:
    // The upload itself. Throws on any failure.
    virtual void upload(std::int32_t temp, const std::atomic<bool>& cancelled) = 0;

private:
    TargetHealth health_;
};

// Builds a target on the station's settings; `state` outlives it.
using TargetFactory = std::unique_ptr<UploadTarget> (*)(const StationState& state);

}  // namespace nembra
