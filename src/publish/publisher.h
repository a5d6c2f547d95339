// What the station sees of publishing: the targets of the table
// (targets/targets_table.h), their start-up, the rounds of the tick and how
// each fared. The implementation (libcurl, TLS) lives in a run-time module,
// loaded only when a target is switched on.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "publish/target_health.h"

#include "core/module_header.h"
#include "core/station_observer.h"

namespace nembra {

class StationState;

// One row of the table as publishing sees it now.
struct TargetReport {
    std::string name;  // the table's name: "microblog", "ftp"
    bool on = false;   // switched on and started
    TargetCounts counts;
};

// A StationObserver for the sensor list, which the weather networks send
// (register it once start() has returned).
class Publisher : public StationObserver {
public:
    virtual ~Publisher() = default;

    // Starts each target that is switched on, in the table's order (the
    // microblog's login among them), then tells one line on standard error
    // for each one that is on, naming where it goes. Main thread, before the
    // first round. Throws NetworkError when a start fails, and when
    // `cancelled` turns true meanwhile.
    virtual void start(const std::atomic<bool>& cancelled) = 0;

    // After start(): whether any target is on, so that rounds are worth it.
    virtual bool anyOn() const = 0;

    // One round with the temperature the tick saw: each target that is on,
    // in the table's order, until `cancelled` turns true. Every error is
    // dropped: the next round comes with the next publishing tick.
    virtual void publishRound(std::int32_t temp, const std::atomic<bool>& cancelled) = 0;

    // Every target of the table in its order, off ones included. Any thread.
    virtual std::vector<TargetReport> reports() const = 0;
};

// The module's entry table. createPublisher builds the targets of the table
// that `state`'s settings switch on, on those settings; `state` must outlive
// the publisher.
struct PublishModule {
    ModuleHeader header;
    Publisher* (*createPublisher)(const StationState& state);
};
inline constexpr const char* kPublishModuleFile = "nembra-publish.so";

}  // namespace nembra
