// One place the reading goes each publishing round: the microblog, the FTP
// server, a weather network. The publisher sees only this interface; each
// target's transport lives in its own folder, targets/<name>/.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/sensor_list.h"
#include "publish/target_health.h"

namespace nembra {

class StationState;

class UploadTarget {
public:
    // `destination` says where the target goes, for the journal: "posting
    // to https://example.org". Never an account or a password. `clock`
    // dates the successful rounds and outlives the target.
    UploadTarget(std::string destination, const Clock& clock) : health_(std::move(destination), clock) {}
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

    // False for a target that keeps its own interval (a weather network):
    // the publisher's rounds pass it by.
    virtual bool followsRounds() const { return true; }
    // How often it uploads, for the start-up line.
    virtual std::string cadence() const { return "every 30.1 s"; }
    // Every change of the station's sensors, on the main thread; must return
    // at once.
    virtual void onSensors(const SensorList& /*sensors*/) {}
    // Ends any work of the target's own (its worker) before it goes.
    virtual void stop() {}

    const std::string& destination() const { return health_.name(); }
    TargetCounts counts() const { return health_.counts(); }

protected:
    // The upload itself. Throws on any failure.
    virtual void upload(std::int32_t temp, const std::atomic<bool>& cancelled) = 0;

    // Counts a round that a target runs by itself; the line as round() gives it.
    std::optional<std::string> countRound(bool ok, const std::string& error) { return health_.onRound(ok, error); }

private:
    TargetHealth health_;
};

// Builds a target on the station's settings; `state` outlives it.
using TargetFactory = std::unique_ptr<UploadTarget> (*)(const StationState& state);

}  // namespace nembra
