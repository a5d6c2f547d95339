// /metrics: the station's state in the Prometheus text format (0.0.4).
#pragma once

#include <cstdint>
#include <string>

#include "core/publish_counters.h"
#include "history/live_state.h"

namespace nembra {

inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// The temperature, the devices' presence, each output's state and hold
// flag, the publishing rounds by target and result, the database's size.
std::string metricsText(const LiveState& live, const PublishCounters& publishing, std::int64_t databaseBytes);

}  // namespace nembra
