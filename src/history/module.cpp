// The entry point of the history module (nembra-history.so).
#include "history/sqlite_history.h"

extern "C" nembra::HistoryService* nembra_create_history(const nembra::StationState& state) {
    return new nembra::SqliteHistory(state);
}
