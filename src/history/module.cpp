// The entry point of the history module (nembra-history.so).
#include "history/sqlite_history.h"

namespace {

nembra::HistoryService* createHistory(const nembra::StationState& state) { return new nembra::SqliteHistory(state); }

constexpr nembra::HistoryModule kModule{NEMBRA_MODULE_HEADER("history"), createHistory};

}  // namespace

NEMBRA_MODULE_ENTRY(kModule)
