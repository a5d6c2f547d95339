/*
 * Writes the station's state in the Prometheus text format. Each family starts with HELP and TYPE
 * lines from metricFamily() and is followed by its samples from metricSample() or
 * metricHundredths(). stationMetricsText() appends, in order, the temperature, humidity and dew
 * point, then presence, each output's state and hold flag, the publish rounds, and, when there are
 * alert channels, the alert counts. All helpers append to one string, so the order of the calls is
 * the order of the text, and each family's samples must directly follow its header.
 */
#include "http/metrics_text.h"

#include <optional>

#include "core/hundredths.h"

namespace nembra {

namespace {

// Writes one sample per channel, labelled by its index, with 1 where `set` holds for the value and
// 0 otherwise.
void outputs(std::string& out, std::string_view name, const ChannelArray& values, bool (*set)(std::int32_t)) {
    for (std::size_t i = 0; i < values.size(); ++i)
        metricSample(out, name, "channel=\"" + std::to_string(i) + "\"", set(values[i]) ? 1 : 0);
}

void rounds(std::string& out, std::string_view target, std::uint64_t ok, std::uint64_t failed) {
    // Each target gives two samples of the same family, ok and failed, which share this label
    // prefix.
    const std::string labels = "target=\"" + std::string(target) + "\",result=";
    metricSample(out, "nembra_publish_rounds_total", labels + "\"ok\"", static_cast<std::int64_t>(ok));
    metricSample(out, "nembra_publish_rounds_total", labels + "\"failed\"", static_cast<std::int64_t>(failed));
}

// The name is escaped so that a quote, backslash or line feed in it keeps the label well-formed.
std::string sensorLabel(const SensorReading& sensor) { return "sensor=\"" + escapedLabelValue(sensor.name) + "\""; }

// One family's samples of one optional value of each sensor; an absent
// sensor's last values are no readings.
void sensorValues(std::string& out, std::string_view name, const SensorList& sensors,
                  std::optional<std::int32_t> SensorReading::*value) {
    // `value` picks which optional field of SensorReading to sample. A sample needs both a present
    // sensor and a value in that field, and the value is in hundredths.
    for (const SensorReading& sensor : sensors)
        if (sensor.present && sensor.*value) metricHundredths(out, name, sensorLabel(sensor), *(sensor.*value));
}

// The unlabelled sample stays the shown reading in whole degrees, as
// scrapers have always read it; each sensor adds its own beside it.
void temperatures(std::string& out, const StationMetrics& station) {
    metricFamily(out, "nembra_temperature_celsius", "gauge",
                 "The shown reading in whole degrees Celsius; with a sensor label, that sensor's reading.");
    // The unlabelled sample is whole degrees written by metricSample, while the sensor samples
    // after it are hundredths written as decimals.
    if (station.sensorPresent && station.readingSeen)
        metricSample(out, "nembra_temperature_celsius", "", station.curTemp);
    // The sensor samples join the unlabelled sample's family, so no second HELP and TYPE are
    // written for them.
    sensorValues(out, "nembra_temperature_celsius", station.sensors, &SensorReading::centiCelsius);
    metricFamily(out, "nembra_humidity_percent", "gauge", "The sensor's relative humidity in percent.");
    sensorValues(out, "nembra_humidity_percent", station.sensors, &SensorReading::centiPercent);
    metricFamily(out, "nembra_dew_point_celsius", "gauge", "The dew point of the sensor's air in degrees Celsius.");
    sensorValues(out, "nembra_dew_point_celsius", station.sensors, &SensorReading::centiDewPoint);
}

void presence(std::string& out, const StationMetrics& station) {
    metricFamily(out, "nembra_sensor_present", "gauge",
                 "1 while the thermometer is plugged in; with a sensor label, 1 while that sensor answers.");
    // Unlike the temperature, the unlabelled presence sample is always written, as 0 or 1.
    metricSample(out, "nembra_sensor_present", "", station.sensorPresent ? 1 : 0);
    // Every listed sensor gets a presence sample, 0 while it does not answer.
    for (const SensorReading& sensor : station.sensors)
        metricSample(out, "nembra_sensor_present", sensorLabel(sensor), sensor.present ? 1 : 0);
    metricFamily(out, "nembra_module_present", "gauge", "1 while the output module is plugged in.");
    metricSample(out, "nembra_module_present", "", station.modulePresent ? 1 : 0);
}

}  // namespace

void metricFamily(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
    out.append("# HELP ").append(name).append(" ").append(help).append("\n");
    out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

void metricSample(std::string& out, std::string_view name, std::string_view labels, std::int64_t value) {
    out.append(name);
    // With no labels there are no braces either, so the line is just `name value`.
    if (!labels.empty()) out.append("{").append(labels).append("}");
    out.append(" ").append(std::to_string(value)).append("\n");
}

void metricHundredths(std::string& out, std::string_view name, std::string_view labels, std::int32_t hundredths) {
    out.append(name);
    if (!labels.empty()) out.append("{").append(labels).append("}");
    out.append(" ").append(hundredthsText(hundredths)).append("\n");
}

std::string escapedLabelValue(std::string_view value) {
    std::string escaped;
    escaped.reserve(value.size());
    // Only these three bytes are escaped, so UTF-8 and every other byte pass through unchanged. A
    // line feed becomes the two characters backslash and n.
    for (const char c : value) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '"')
            escaped += "\\\"";
        else if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return escaped;
}

std::string stationMetricsText(const StationMetrics& station, const std::vector<PublishRounds>& publishing,
                               const std::vector<AlertCounts>& alerts) {
    std::string out;
    // The reserve is only a size estimate, 2048 bytes for the fixed families plus 256 per sensor;
    // the string still grows past it if needed.
    out.reserve(2048 + 256 * station.sensors.size());
    temperatures(out, station);
    presence(out, station);
    metricFamily(out, "nembra_output_on", "gauge", "1 while the output is switched on.");
    // A channel counts as on only for a positive value, while hold is any nonzero value, negative
    // ones included.
    outputs(out, "nembra_output_on", station.channels.chanS, [](std::int32_t v) { return v > 0; });
    metricFamily(out, "nembra_output_hold", "gauge", "1 when the output is held (not switched off at the next tick).");
    outputs(out, "nembra_output_hold", station.channels.chanU, [](std::int32_t v) { return v != 0; });
    // This family's header is written even with no targets, leaving HELP and TYPE with no samples.
    metricFamily(out, "nembra_publish_rounds_total", "counter",
                 "Status posts and report uploads by target and result.");
    for (const PublishRounds& target : publishing) rounds(out, target.target, target.ok, target.failed);
    // With no alert channels the whole family, header included, is left out.
    if (!alerts.empty()) {
        metricFamily(out, "nembra_alerts_total", "counter", "Alerts sent, and attempts that failed, by channel.");
        for (const AlertCounts& channel : alerts) {
            const std::string labels = "channel=\"" + escapedLabelValue(channel.channel) + "\",result=";
            metricSample(out, "nembra_alerts_total", labels + "\"sent\"", static_cast<std::int64_t>(channel.sent));
            metricSample(out, "nembra_alerts_total", labels + "\"failed\"", static_cast<std::int64_t>(channel.failed));
        }
    }
    return out;
}

}  // namespace nembra
