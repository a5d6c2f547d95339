#include "history/metrics_text.h"

#include <string_view>

namespace nembra {

namespace {

void family(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
    out.append("# HELP ").append(name).append(" ").append(help).append("\n");
    out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

void sample(std::string& out, std::string_view name, std::string_view labels, std::int64_t value) {
    out.append(name);
    if (!labels.empty()) out.append("{").append(labels).append("}");
    out.append(" ").append(std::to_string(value)).append("\n");
}

void outputs(std::string& out, std::string_view name, const ChannelArray& values, bool (*set)(std::int32_t)) {
    for (std::size_t i = 0; i < values.size(); ++i)
        sample(out, name, "channel=\"" + std::to_string(i) + "\"", set(values[i]) ? 1 : 0);
}

void rounds(std::string& out, std::string_view target, std::uint64_t ok, std::uint64_t failed) {
    const std::string labels = "target=\"" + std::string(target) + "\",result=";
    sample(out, "nembra_publish_rounds_total", labels + "\"ok\"", static_cast<std::int64_t>(ok));
    sample(out, "nembra_publish_rounds_total", labels + "\"failed\"", static_cast<std::int64_t>(failed));
}

}  // namespace

std::string metricsText(const LiveState& live, const std::vector<PublishRounds>& publishing,
                        std::int64_t databaseBytes) {
    std::string out;
    out.reserve(2048);
    family(out, "nembra_temperature_celsius", "gauge", "The thermometer's last reading in whole degrees Celsius.");
    sample(out, "nembra_temperature_celsius", "", live.readings.curTemp);
    family(out, "nembra_sensor_present", "gauge", "1 while the thermometer is plugged in.");
    sample(out, "nembra_sensor_present", "", live.status.sensorPresent ? 1 : 0);
    family(out, "nembra_module_present", "gauge", "1 while the output module is plugged in.");
    sample(out, "nembra_module_present", "", live.status.modulePresent ? 1 : 0);
    family(out, "nembra_output_on", "gauge", "1 while the output is switched on.");
    outputs(out, "nembra_output_on", live.channels.chanS, [](std::int32_t v) { return v > 0; });
    family(out, "nembra_output_hold", "gauge", "1 when the output is held (not switched off at the next tick).");
    outputs(out, "nembra_output_hold", live.channels.chanU, [](std::int32_t v) { return v != 0; });
    family(out, "nembra_publish_rounds_total", "counter", "Status posts and report uploads by target and result.");
    for (const PublishRounds& target : publishing) rounds(out, target.target, target.ok, target.failed);
    family(out, "nembra_history_database_bytes", "gauge", "Size of history.db with its write-ahead log.");
    sample(out, "nembra_history_database_bytes", "", databaseBytes);
    return out;
}

}  // namespace nembra
