// What the station tells its user of on its own: the evening frost warning,
// the morning report, a limit crossed, a sensor lost or found again. Made
// by the alert rules, carried to every channel (push, e-mail, webhook,
// MQTT, the desktop's balloon) as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nembra {

enum class AlertKind { frost, morning, above, below, lost, found };

// "frost", "morning", "above", "below", "lost", "found": for topics, metrics
// and the webhook's JSON.
constexpr std::string_view alertKindName(AlertKind kind) {
    switch (kind) {
        case AlertKind::frost: return "frost";
        case AlertKind::morning: return "morning";
        case AlertKind::above: return "above";
        case AlertKind::below: return "below";
        case AlertKind::lost: return "lost";
        case AlertKind::found: return "found";
    }
    return "alert";
}

struct Alert {
    AlertKind kind = AlertKind::frost;
    std::string sensor;             // the sensor's stable name; empty for the station's forecast and report
    std::string title;              // one line, UTF-8
    std::string message;            // UTF-8, lines apart by '\n'
    int priority = 3;               // 1 (least) to 5 (most urgent)
    std::vector<std::string> tags;  // short words ("snowflake", "warning")
    std::int64_t utcSeconds = 0;    // when it was raised

    bool operator==(const Alert&) const = default;
};

// Tonight's frost forecast as the alerts last worked it out.
struct FrostOutlook {
    std::optional<std::int32_t> predictedCenti;  // the predicted night minimum, once the fit has enough nights
    std::optional<std::int32_t> errorCenti;      // the fit's RMSE over its nights
    std::int32_t limitCenti = 200;               // Alert_frost_below
    bool frost = false;                          // the verdict: a warning is (or would be) sent
    std::int64_t utcSeconds = 0;                 // when it was worked out

    bool operator==(const FrostOutlook&) const = default;
};

}  // namespace nembra
