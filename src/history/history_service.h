// What the station sees of the history: an observer that records every
// reading and the 13:00 and 21:00 captures, and the answers of the history
// port. The implementation (SQLite) lives in a run-time module, loaded unless
// History is 0.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/module_header.h"
#include "core/station_observer.h"
#include "history/metrics_text.h"

namespace nembra {

class StationState;

class HistoryService : public StationObserver {
public:
    // The whole answer to one request on the history port. Main thread.
    virtual std::string answer(std::string_view request) = 0;

    // Where /metrics gets the publishing rounds: asked on the main thread at
    // each request. Without one, /metrics shows no publishing target.
    using PublishRoundsSource = std::function<std::vector<PublishRounds>()>;
    virtual void countPublishing(PublishRoundsSource source) = 0;
};

// The module's entry table. createHistory opens or creates history.db among
// the station's files (StationState::paths.folder) and starts recording.
// `state` must outlive the service. Throws FileError when the database
// cannot be opened.
struct HistoryModule {
    ModuleHeader header;
    HistoryService* (*createHistory)(const StationState& state);
};
inline constexpr const char* kHistoryModuleFile = "nembra-history.so";
inline constexpr const char* kHistoryFile = "history.db";

}  // namespace nembra
