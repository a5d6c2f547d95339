// /metrics: the station's state in the Prometheus text format (0.0.4).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "history/live_state.h"

namespace nembra {

// One publishing target's rounds, as the publisher counted them.
struct PublishRounds {
    std::string target;  // "microblog", "ftp"
    std::uint64_t ok = 0;
    std::uint64_t failed = 0;
};

inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// The temperature, the devices' presence, each output's state and hold
// flag, the publishing rounds by target and result, the database's size.
std::string metricsText(const LiveState& live, const std::vector<PublishRounds>& publishing,
                        std::int64_t databaseBytes);

}  // namespace nembra
