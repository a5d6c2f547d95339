// Each sensor's samples in /metrics: which families a sensor appears in, its
// values as decimals, and label values quoted as the text format wants them.
#include <gtest/gtest.h>

#include "http/metrics_text.h"

namespace nembra {
namespace {

// The sensor lines of the station's families, in order: every line that
// carries a sensor label.
std::string sensorLines(const SensorList& sensors) {
    // The station carries only these sensors, so the kept lines are exactly the sensor samples,
    // without HELP, TYPE or unlabelled lines.
    StationMetrics station;
    station.sensors = sensors;
    const std::string text = stationMetricsText(station, {});
    std::string lines;
    // The loop walks the text one line at a time, each line ending at the next '\n'.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        if (line.find("{sensor=") != std::string::npos) lines += line + "\n";
        at = end + 1;
    }
    return lines;
}

// Readings are in hundredths: 2150 prints 21.5, -5 prints -0.05, 4510 prints 45.1 and -1007 prints
// -10.07. Trailing zeros are dropped, so 0 prints 0. An absent sensor gets only its present
// sample, at 0, whatever values it still holds. A present sensor without readings gets only
// present 1.
TEST(MetricsText, EachSensorHasTheSamplesOfWhatItMeasures) {
    const struct {
        const char* what;
        SensorReading sensor;
        const char* lines;
    } cases[] = {
        {"temperature only",
         {"w1-28-0316a279d6ff", "Porch", true, false, 2150, std::nullopt, std::nullopt},
         "nembra_temperature_celsius{sensor=\"w1-28-0316a279d6ff\"} 21.5\n"
         "nembra_sensor_present{sensor=\"w1-28-0316a279d6ff\"} 1\n"},
        {"with humidity and dew point, below zero",
         {"temper-1-t1-internal", "Shed", true, true, -5, 4510, -1007},
         "nembra_temperature_celsius{sensor=\"temper-1-t1-internal\"} -0.05\n"
         "nembra_humidity_percent{sensor=\"temper-1-t1-internal\"} 45.1\n"
         "nembra_dew_point_celsius{sensor=\"temper-1-t1-internal\"} -10.07\n"
         "nembra_sensor_present{sensor=\"temper-1-t1-internal\"} 1\n"},
        {"absent: its last values are no samples",
         {"temper-1-t1-internal", "Shed", false, false, 2100, 4500, 880},
         "nembra_sensor_present{sensor=\"temper-1-t1-internal\"} 0\n"},
        {"present, no reading yet",
         {"hwmon-coretemp-platform_coretemp.0-temp1", "CPU", true, false, std::nullopt, std::nullopt, std::nullopt},
         "nembra_sensor_present{sensor=\"hwmon-coretemp-platform_coretemp.0-temp1\"} 1\n"},
        {"a name the text format must quote",
         {"a\\b\"c\nd", "x", true, false, 0, std::nullopt, std::nullopt},
         "nembra_temperature_celsius{sensor=\"a\\\\b\\\"c\\nd\"} 0\n"
         "nembra_sensor_present{sensor=\"a\\\\b\\\"c\\nd\"} 1\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(sensorLines({c.sensor}), c.lines) << c.what;
}

// Samples of one family stay together under its one HELP and TYPE, sensors
// in the list's order, after the unlabelled sample.
TEST(MetricsText, SeveralSensorsShareEachFamilysHeader) {
    // The unlabelled temperature of 21 must come before the sensor samples of its family.
    StationMetrics station;
    station.curTemp = 21;
    station.sensorPresent = station.readingSeen = true;
    // The cellar sensor is absent and has no readings, so it shows up only under
    // nembra_sensor_present. The greenhouse's 6200 prints 62 and its 1160 prints 11.6.
    station.sensors = {{"hid-0000-0003-A1", "hid-0000-0003-A1", true, true, 2130, std::nullopt, std::nullopt},
                       {"temper-2-x-internal", "Greenhouse", true, false, 1890, 6200, 1160},
                       {"w1-28-00000a", "Cellar", false, false, std::nullopt, std::nullopt, std::nullopt}};
    const std::string text = stationMetricsText(station, {});
    // The expected text starts at the TYPE line because the temperature HELP wording is not
    // checked. It ends at the next HELP, which fixes the family order as temperature, humidity,
    // dew point, then sensor present.
    const std::string expected =
        "# TYPE nembra_temperature_celsius gauge\n"
        "nembra_temperature_celsius 21\n"
        "nembra_temperature_celsius{sensor=\"hid-0000-0003-A1\"} 21.3\n"
        "nembra_temperature_celsius{sensor=\"temper-2-x-internal\"} 18.9\n"
        "# HELP nembra_humidity_percent The sensor's relative humidity in percent.\n"
        "# TYPE nembra_humidity_percent gauge\n"
        "nembra_humidity_percent{sensor=\"temper-2-x-internal\"} 62\n"
        "# HELP nembra_dew_point_celsius The dew point of the sensor's air in degrees Celsius.\n"
        "# TYPE nembra_dew_point_celsius gauge\n"
        "nembra_dew_point_celsius{sensor=\"temper-2-x-internal\"} 11.6\n"
        "# HELP nembra_sensor_present ";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    // The presence family lists the unlabelled sample, then every sensor in list order with 0 for
    // the absent one, and is followed by the module family.
    EXPECT_NE(text.find("nembra_sensor_present 1\n"
                        "nembra_sensor_present{sensor=\"hid-0000-0003-A1\"} 1\n"
                        "nembra_sensor_present{sensor=\"temper-2-x-internal\"} 1\n"
                        "nembra_sensor_present{sensor=\"w1-28-00000a\"} 0\n"
                        "# HELP nembra_module_present "),
              std::string::npos)
        << text;
    for (const char* family : {"nembra_temperature_celsius", "nembra_humidity_percent", "nembra_dew_point_celsius",
                               "nembra_sensor_present"}) {
        const std::string help = std::string("# HELP ") + family + " ";
        // Equal first and last positions mean that no family's HELP header is written twice.
        EXPECT_EQ(text.find(help), text.rfind(help)) << family;
    }
}

// Only a backslash, a double quote and a line feed are escaped. Tabs and UTF-8 bytes pass through
// as they are, and an empty value stays empty.
TEST(MetricsText, LabelValuesEscapeOnlyBackslashQuoteAndLineFeed) {
    const struct {
        std::string value, escaped;
    } cases[] = {
        {"plain-name_1.2", "plain-name_1.2"},
        {"back\\slash", "back\\\\slash"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"two\nlines", "two\\nlines"},
        {"\\n", "\\\\n"},  // a backslash then n is not a line feed
        {"tab\tand \xD0\x96", "tab\tand \xD0\x96"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(escapedLabelValue(c.value), c.escaped) << c.value;
}

// The alert channels' family is there only while channels run, so /metrics
// reads as before without them.
TEST(MetricsText, AlertCountsOnlyWhileChannelsRun) {
    const std::string without = stationMetricsText(StationMetrics{}, {});
    EXPECT_EQ(without.find("nembra_alerts_total"), std::string::npos);
    // Each channel gives a sent line, then a failed line, in the order passed: {"push", 3, 1}
    // yields sent 3 and failed 1.
    const std::string with = stationMetricsText(StationMetrics{}, {}, {{"push", 3, 1}, {"mail", 0, 2}});
    // The text with channels starts with exactly the text without them, so the alerts family is
    // appended last and changes nothing before it.
    ASSERT_EQ(with.substr(0, without.size()), without);
    EXPECT_EQ(with.substr(without.size()),
              "# HELP nembra_alerts_total Alerts sent, and attempts that failed, by channel.\n"
              "# TYPE nembra_alerts_total counter\n"
              "nembra_alerts_total{channel=\"push\",result=\"sent\"} 3\n"
              "nembra_alerts_total{channel=\"push\",result=\"failed\"} 1\n"
              "nembra_alerts_total{channel=\"mail\",result=\"sent\"} 0\n"
              "nembra_alerts_total{channel=\"mail\",result=\"failed\"} 2\n");
}

}  // namespace
}  // namespace nembra
