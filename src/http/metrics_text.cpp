#include "http/metrics_text.h"

namespace nembra {

namespace {

void outputs(std::string& out, std::string_view name, const ChannelArray& values, bool (*set)(std::int32_t)) {
    for (std::size_t i = 0; i < values.size(); ++i)
        metricSample(out, name, "channel=\"" + std::to_string(i) + "\"", set(values[i]) ? 1 : 0);
}

void rounds(std::string& out, std::string_view target, std::uint64_t ok, std::uint64_t failed) {
    const std::string labels = "target=\"" + std::string(target) + "\",result=";
    metricSample(out, "nembra_publish_rounds_total", labels + "\"ok\"", static_cast<std::int64_t>(ok));
    metricSample(out, "nembra_publish_rounds_total", labels + "\"failed\"", static_cast<std::int64_t>(failed));
}

}  // namespace

void metricFamily(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
    out.append("# HELP ").append(name).append(" ").append(help).append("\n");
    out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

void metricSample(std::string& out, std::string_view name, std::string_view labels, std::int64_t value) {
    out.append(name);
    if (!labels.empty()) out.append("{").append(labels).append("}");
    out.append(" ").append(std::to_string(value)).append("\n");
}

std::string stationMetricsText(const StationMetrics& station, const std::vector<PublishRounds>& publishing) {
    std::string out;
    out.reserve(2048);
    metricFamily(out, "nembra_temperature_celsius", "gauge",
                 "The thermometer's last reading in whole degrees Celsius.");
    if (station.sensorPresent && station.readingSeen)
        metricSample(out, "nembra_temperature_celsius", "", station.curTemp);
    metricFamily(out, "nembra_sensor_present", "gauge", "1 while the thermometer is plugged in.");
    metricSample(out, "nembra_sensor_present", "", station.sensorPresent ? 1 : 0);
    metricFamily(out, "nembra_module_present", "gauge", "1 while the output module is plugged in.");
    metricSample(out, "nembra_module_present", "", station.modulePresent ? 1 : 0);
    metricFamily(out, "nembra_output_on", "gauge", "1 while the output is switched on.");
    outputs(out, "nembra_output_on", station.channels.chanS, [](std::int32_t v) { return v > 0; });
    metricFamily(out, "nembra_output_hold", "gauge", "1 when the output is held (not switched off at the next tick).");
    outputs(out, "nembra_output_hold", station.channels.chanU, [](std::int32_t v) { return v != 0; });
    metricFamily(out, "nembra_publish_rounds_total", "counter",
                 "Status posts and report uploads by target and result.");
    for (const PublishRounds& target : publishing) rounds(out, target.target, target.ok, target.failed);
    return out;
}

}  // namespace nembra
