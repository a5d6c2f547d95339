// What the station sees of the history: an observer that records every
// reading and the 13:00 and 21:00 captures, and a part of the history
// port's site (its page and exports, and its families in /metrics). The
// implementation (SQLite) lives in a run-time module, loaded unless History
// is 0.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/module_header.h"
#include "core/station_observer.h"
#include "http/station_site.h"
#include "weather/frost_fit.h"

namespace nembra {

class StationState;

// The site's calls come from the history port's thread, one at a time.
class HistoryService : public StationObserver, public SitePart {
public:
    // The frost fit of the stored nights (weather/frost_fit.h), with the
    // evening's reading taken at `eveningMinute` (local); none before there
    // are enough. Any thread.
    virtual std::optional<FrostFit> frostFit(int eveningMinute) = 0;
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
