// The history's families in /metrics, after the station's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nembra {

// The size of history.db with its write-ahead log.
std::string historyMetricsText(std::int64_t databaseBytes);

}  // namespace nembra
