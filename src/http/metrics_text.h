// /metrics: the station's state in the Prometheus text format (0.0.4), and
// the two pieces every family is written with, for the parts that add their
// own families after the station's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/channel_matrix.h"
#include "core/sensor_list.h"

namespace nembra {

inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// "# HELP" and "# TYPE" of one family.
void metricFamily(std::string& out, std::string_view name, std::string_view type, std::string_view help);
// One sample; `labels` without the braces, empty for none.
void metricSample(std::string& out, std::string_view name, std::string_view labels, std::int64_t value);
// One sample of hundredths, written as the shortest decimal (21.25, 21.5, 21).
void metricHundredths(std::string& out, std::string_view name, std::string_view labels, std::int32_t hundredths);

// A label value as the text format quotes it: backslash, double quote and
// line feed escaped, every other byte as it is.
std::string escapedLabelValue(std::string_view value);

// One upload target's rounds, as the publisher counted them.
struct PublishRounds {
    std::string target;  // "microblog", "ftp", ...
    std::uint64_t ok = 0;
    std::uint64_t failed = 0;
};

// One alert channel's alerts so far (push, e-mail, webhook).
struct AlertCounts {
    std::string channel;  // "push", "mail", "webhook"
    std::uint64_t sent = 0;
    std::uint64_t failed = 0;  // attempts that failed; the alert is tried again later
};

// What the station last heard from its devices and its tick.
struct StationMetrics {
    std::int32_t curTemp = 0;  // the thermometer's last report
    bool sensorPresent = false;
    // A report came since the thermometer was (re)plugged: without one there
    // is no temperature sample at all, never a made-up 0.
    bool readingSeen = false;
    bool modulePresent = false;
    ChannelState channels;
    // Every sensor, each sampled under its name beside the unlabelled
    // samples above.
    SensorList sensors;
};

// The temperature (only while a thermometer gives readings) and each sensor's temperature, humidity and dew point
// (only while it is present, and only those it has), the devices' and sensors' presence, each output's state and
// hold flag, the publishing rounds by target and result.
// `alerts`: the family nembra_alerts_total is there only while alert
// channels run.
std::string stationMetricsText(const StationMetrics& station, const std::vector<PublishRounds>& publishing,
                               const std::vector<AlertCounts>& alerts = {});

}  // namespace nembra
