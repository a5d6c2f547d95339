// The station's alerts, decided: the evening frost warning and its update
// after the 21:00 capture, the morning report on the night, each sensor's
// limits (Alert_<sensor>_above, Alert_<sensor>_below) and a sensor lost or
// found again. Plain: the station brings the clock's readings, the sensors'
// list and the fit of its stored nights; what comes back goes to the
// channels.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/alert.h"
#include "core/clock.h"
#include "core/readings.h"
#include "core/sensor_list.h"
#include "core/settings.h"
#include "weather/alert_rules.h"
#include "weather/frost_fit.h"

namespace nembra {

class AlertEngine {
public:
    using Warning = std::function<void(const std::string& line)>;

    // A limit of one kind and sensor goes out at most once an hour.
    static constexpr std::int64_t kRateLimitSeconds = 3600;

    // Reads the Alert_ settings; a value that does not convert is told on
    // `warn` and its default used.
    AlertEngine(const SettingsList& settings, Warning warn);

    // After every change of the list: limits crossed, sensors lost or found.
    std::vector<Alert> onSensors(const SensorList& sensors, std::int64_t utcSeconds);
    // Every tick's refresh: the warning, its update and the morning report
    // when due. `readings` as the station has them (t13, t21 captured).
    std::vector<Alert> onRefresh(const LocalTime& now, std::int64_t utcSeconds, const Readings& readings);

    // The fit of the stored nights, refitted by the station once a day;
    // none before there are enough.
    void setFit(std::optional<FrostFit> fit) { fit_ = fit; }

    const FrostOutlook& outlook() const { return outlook_; }
    // Alert_frost_time, minutes after midnight: where the fit takes its evenings.
    int frostMinute() const { return frostMinute_; }

private:
    struct Limits {
        std::optional<ThresholdWatch> watch;
        bool present = false;
        bool lost = false;  // went once: its return is told
    };
    struct Evening {
        bool warned = false;
        std::optional<std::int32_t> lowest;  // the shown reading's lowest since the warning's time
    };

    Limits& limitsOf(const SensorReading& sensor);
    std::optional<Alert> frostCheck(const LocalTime& now, std::int64_t utc, const Readings& readings, bool update);
    std::optional<Alert> morningReport(std::int64_t utc);
    void raise(std::vector<Alert>& out, std::optional<Alert> alert);

    SettingsList settings_;
    Warning warn_;
    std::int32_t frostBelow_;
    int frostMinute_;
    DailyMoment frostMoment_, updateMoment_, morningMoment_;
    AlertRateLimit rateLimit_{kRateLimitSeconds};
    std::map<std::string, Limits> limits_;
    std::optional<std::int32_t> shownCenti_, shownDewPoint_;
    std::optional<FrostFit> fit_;
    FrostOutlook outlook_;
    std::optional<Evening> evening_;  // from the warning's time to the morning report
};

}  // namespace nembra
