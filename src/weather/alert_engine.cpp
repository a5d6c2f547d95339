/*
 * Turns sensor lists and clock ticks into alerts. onSensors records the shown sensor's temperature
 * and dew point, and checks each sensor's presence and limits; each alert it makes must pass an
 * hourly rate limit for its kind and sensor. onRefresh uses that shown temperature for the frost
 * warning at Alert_frost_time, its update at 21:01 and the morning report. An Evening record links
 * the three: the warning opens it, each refresh lowers its minimum and the morning report closes
 * it.
 */
#include "weather/alert_engine.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/cp1251.h"
#include "core/hundredths.h"
#include "core/sensor_settings.h"
#include "core/setting_keys.h"
#include "weather/forecast.h"

namespace nembra {

namespace {

// 1261 minutes, so the update sees the t21 stored by the refreshes during minute 21:00.
constexpr int kUpdateMinute = 21 * 60 + 1;  // after the 21:00 capture

// A time that does not parse, such as "25:00", is warned about, and the key's default minute is
// returned.
int timeSetting(const SettingsList& settings, const SettingKey& key, const AlertEngine::Warning& warn) {
    const std::string text = valueOrDefault(settings, key);
    if (const auto minute = minuteOfDay(text)) return *minute;
    warn(std::string(key.name) + ": '" + text + "' is no time of day (hh:mm); " + std::string(key.defaultValue) +
         " is used");
    return *minuteOfDay(key.defaultValue);
}

// Per-sensor limits have no default: an empty value turns the limit off with no warning, and a
// value that does not parse warns and also yields none.
std::optional<std::int32_t> hundredthsSetting(const SettingsList& settings, const std::string& key,
                                              const AlertEngine::Warning& warn) {
    const std::string text = settings.value(key);
    if (text.empty()) return std::nullopt;
    const auto value = parseHundredths(text);
    if (!value) warn(key + ": '" + text + "' is not a number of degrees; the limit is not watched");
    return value;
}

std::string degrees(std::int32_t centi) { return tenthsText(centi) + " °C"; }

Alert alertOf(AlertKind kind, std::string sensor, std::string title, std::string message, int priority,
              std::vector<std::string> tags, std::int64_t utc) {
    return {kind, std::move(sensor), std::move(title), std::move(message), priority, std::move(tags), utc};
}

}  // namespace

// frostMoment_ reads frostMinute_, and timeSetting uses warn_, so both must stay declared before
// their users, because members initialize in declaration order.
AlertEngine::AlertEngine(const SettingsList& settings, Warning warn)
    : settings_(settings),
      warn_(std::move(warn)),
      frostBelow_(200),
      frostMinute_(timeSetting(settings, keys::alertFrostTime, warn_)),
      frostMoment_(frostMinute_),
      updateMoment_(kUpdateMinute),
      morningMoment_(timeSetting(settings, keys::alertMorningTime, warn_)) {
    // frostBelow_ keeps 200 hundredths (2 °C) unless the setting parses, and the outlook carries
    // this limit before any check has run.
    const std::string below = valueOrDefault(settings, keys::alertFrostBelow);
    if (const auto value = parseHundredths(below))
        frostBelow_ = *value;
    else
        warn_(std::string(keys::alertFrostBelow.name) + ": '" + below + "' is not a number of degrees; 2 is used");
    outlook_.limitCenti = frostBelow_;
}

AlertEngine::Limits& AlertEngine::limitsOf(const SensorReading& sensor) {
    // Settings are read once per sensor name and then cached; a sensor without limits still gets
    // an entry so that its presence is tracked.
    if (const auto it = limits_.find(sensor.name); it != limits_.end()) return it->second;
    Limits limits;
    const auto above = hundredthsSetting(settings_, "Alert_" + sensor.name + "_above", warn_);
    const auto below = hundredthsSetting(settings_, "Alert_" + sensor.name + "_below", warn_);
    if (above || below) limits.watch.emplace(above, below);
    return limits_.emplace(sensor.name, std::move(limits)).first->second;
}

std::vector<Alert> AlertEngine::onSensors(const SensorList& sensors, std::int64_t utc) {
    std::vector<Alert> out;
    // With no shown sensor, onRefresh and frostCheck fall back to readings.curTemp.
    const SensorReading* shown = shownSensor(sensors);
    shownCenti_ = shown ? shown->centiCelsius : std::nullopt;
    shownDewPoint_ = shown ? shown->centiDewPoint : std::nullopt;
    for (const SensorReading& sensor : sensors) {
        Limits& limits = limitsOf(sensor);
        // present starts false, so a sensor present in the first list gives no alert, because lost
        // is still false.
        const bool wasPresent = std::exchange(limits.present, sensor.present);
        if (wasPresent && !sensor.present) {
            // lost is set even when the rate limit holds the alert back, and it is never cleared,
            // so every later return is told.
            limits.lost = true;
            if (rateLimit_.allow("lost " + sensor.name, utc))
                out.push_back(alertOf(AlertKind::lost, sensor.name, "Sensor lost: " + sensor.label,
                                      sensor.label + " (" + sensor.name + ") stopped answering.", 3, {"warning"}, utc));
        }
        if (!wasPresent && sensor.present && limits.lost && rateLimit_.allow("found " + sensor.name, utc))
            out.push_back(alertOf(AlertKind::found, sensor.name, "Sensor back: " + sensor.label,
                                  sensor.label + " (" + sensor.name + ") answers again.", 2, {"white_check_mark"},
                                  utc));
        // Absent sensors and sensors without a temperature are not sampled; their watch keeps its
        // armed state.
        if (!limits.watch || !sensor.present || !sensor.centiCelsius) continue;
        const auto crossing = limits.watch->sample(*sensor.centiCelsius);
        if (!crossing) continue;
        const bool above = *crossing == ThresholdWatch::Crossing::above;
        const AlertKind kind = above ? AlertKind::above : AlertKind::below;
        // The key joins the kind's name and the sensor's, so one sensor's above and below
        // crossings are limited separately.
        if (!rateLimit_.allow(std::string(alertKindName(kind)) + " " + sensor.name, utc)) continue;
        out.push_back(alertOf(kind, sensor.name, sensor.label + (above ? " above its limit" : " below its limit"),
                              sensor.label + ": " + degrees(*sensor.centiCelsius), 4,
                              {above ? "thermometer" : "cold_face"}, utc));
    }
    return out;
}

std::vector<Alert> AlertEngine::onRefresh(const LocalTime& now, std::int64_t utc, const Readings& readings) {
    std::vector<Alert> out;
    // Hundredths: with no shown sensor, a curTemp of 3 gives 300.
    const std::int32_t current = shownCenti_.value_or(readings.curTemp * 100);
    // This runs before the warning check, so on the warning's own tick the new Evening starts from
    // the current reading.
    if (evening_) evening_->lowest = std::min(evening_->lowest.value_or(current), current);
    if (frostMoment_.due(now)) {
        evening_ = Evening{false, current};
        raise(out, frostCheck(now, utc, readings, false));
    }
    // Both need an open Evening, so a station started after the warning's late window sends
    // neither that night.
    if (updateMoment_.due(now) && evening_) raise(out, frostCheck(now, utc, readings, true));
    if (morningMoment_.due(now) && evening_) {
        raise(out, morningReport(utc));
        evening_.reset();
    }
    return out;
}

void AlertEngine::raise(std::vector<Alert>& out, std::optional<Alert> alert) {
    if (alert) out.push_back(std::move(*alert));
}

// With a fit, the verdict is the predicted minimum against the limit;
// before one, the table's band (at the warning's time the current reading
// stands in for the 21:00 capture).
std::optional<Alert> AlertEngine::frostCheck(const LocalTime&, std::int64_t utc, const Readings& readings,
                                             bool update) {
    const std::int32_t current = shownCenti_.value_or(readings.curTemp * 100);
    // Before the update, the table gets the current reading in whole degrees, truncated by integer
    // division (-150 gives -1); the update uses the captured t21.
    const FrostLevel level = frostLevel(readings.t13, update ? readings.t21 : current / 100);
    const std::string band = cp1251ToUtf8(frostLevelText(level));
    FrostOutlook outlook{std::nullopt, std::nullopt, frostBelow_, forecastsFrost(level), utc};
    std::string message;
    if (fit_) {
        const std::optional<double> dewPoint = shownDewPoint_ ? std::optional(*shownDewPoint_ / 100.0) : std::nullopt;
        // Example: with a = 0.8, c = -3 and current 500, the prediction is 0.8·5.0 − 3 = 1.0 °C,
        // which is 100 and at or below the default 200, so frost.
        const auto predicted = static_cast<std::int32_t>(std::lround(fit_->predict(current / 100.0, dewPoint) * 100));
        outlook.predictedCenti = predicted;
        outlook.errorCenti = static_cast<std::int32_t>(std::lround(fit_->rmse * 100));
        outlook.frost = predicted <= frostBelow_;
        message = "Predicted night minimum: " + degrees(predicted) + " (± " + tenthsText(*outlook.errorCenti) +
                  " °C over " + std::to_string(fit_->nights) + " nights)\n";
    }
    message += "Now: " + degrees(current) + "\nTable: " + band;
    const bool changed = outlook.frost != outlook_.frost;
    outlook_ = outlook;
    // At the warning, warned records the verdict even when no alert goes out, so the morning
    // report knows that none was sent.
    if (evening_ && !update) evening_->warned = outlook.frost;
    if (!update && !outlook.frost) return std::nullopt;
    // The update speaks only when it reverses the previous check's verdict.
    if (update && !changed) return std::nullopt;
    // When an alert goes out, warned follows the verdict it tells, so a reversing update changes
    // what the morning judges.
    if (evening_) evening_->warned = outlook.frost;
    const std::string title = !update         ? "Frost tonight"
                              : outlook.frost ? "Frost tonight after all"
                                              : "No frost tonight after all";
    return alertOf(AlertKind::frost, "", title, message, outlook.frost ? 4 : 3, {"snowflake"}, utc);
}

std::optional<Alert> AlertEngine::morningReport(std::int64_t utc) {
    if (!evening_->lowest) return std::nullopt;
    const std::int32_t lowest = *evening_->lowest;
    const bool frost = lowest <= frostBelow_;
    // With the limit 200: a lowest of 150 after a warning is right, 250 after a warning is wrong,
    // and 150 without a warning gives the last verdict.
    const bool right = frost == evening_->warned;
    const std::string verdict =
        evening_->warned
            ? (right ? "The frost warning was right." : "The frost warning was wrong.")
            : (right ? "No warning, and none was needed." : "No warning went out, but the night reached the limit.");
    return alertOf(AlertKind::morning, "", "Morning report", "Night's lowest: " + degrees(lowest) + "\n" + verdict, 2,
                   {right ? "white_check_mark" : "x"}, utc);
}

}  // namespace nembra
