// How each upload target of publishing fares, as the station tells the
// parts beside it (the history keeps the last successes and lists them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace nembra {

struct UploadStatus {
    std::string name;                         // the targets table's, as in /metrics: "wu"
    std::string title;                        // for people, UTF-8: "Weather Underground"
    bool on = false;                          // switched on and started
    std::optional<std::int64_t> lastSuccess;  // UTC seconds; none before one
    bool lastFailed = false;                  // its last round failed

    bool operator==(const UploadStatus&) const = default;
};

}  // namespace nembra
