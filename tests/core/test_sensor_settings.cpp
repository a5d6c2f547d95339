/*
 * Checks the conversions between decimal text and signed hundredths, and the reading of per-sensor
 * settings from a SettingsList. A sensor's keys are "Sensor_<id>_" plus a field, matched without
 * regard to case. A bad offset raises a ConvertError that carries the offending key.
 * settingsWithoutOffsets still supplies the other fields when that happens. Output goes the other
 * way, as the shortest decimal or as tenths rounded half away from zero.
 */
#include <gtest/gtest.h>

#include "core/cp1251.h"
#include "core/errors.h"
#include "core/hundredths.h"
#include "core/sensor_settings.h"

using namespace nembra;

TEST(SensorSettings, HundredthsFromDecimalText) {
    // A dot or a comma may separate the decimals, and blanks around the number, a sign and a bare
    // leading dot are all accepted. More than two decimals, exponents, and magnitudes above 10000
    // give nullopt, so "-1.5" gives -150.
    const std::pair<std::string_view, std::optional<std::int32_t>> cases[] = {
        {"2", 200},
        {"-1.5", -150},
        {" +0,25 ", 25},
        {"0.05", 5},
        {"-0", 0},
        {".5", 50},
        {"10000", 1000000},
        {"10000.01", std::nullopt},
        {"1.234", std::nullopt},
        {"1.2.3", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"1e2", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parseHundredths(text), expected) << "'" << text << "'";
}

TEST(SensorSettings, ReadUnderTheSensorsName) {
    const auto settings = SettingsList::parse(
        "sensor_w1-28-00_LABEL=Теплица\r\nSensor_w1-28-00_offset=-1.25\r\n"
        "Sensor_w1-28-00_humidity_offset=3\r\nSensor_w1-28-00_off=1\r\nSensor_other_off=yes\r\n"_cp);
    const SensorSettings s = sensorSettings(settings, "w1-28-00");
    EXPECT_EQ(s.label, "Теплица");  // UTF-8 for the pages and MQTT
    EXPECT_EQ(s.centiOffset, -125);
    EXPECT_EQ(s.centiHumidityOffset, 300);
    EXPECT_TRUE(s.off);
    // "yes" does not count as on, so sensor "other" reads back as a default-built SensorSettings.
    EXPECT_EQ(sensorSettings(settings, "other"), SensorSettings{});  // only exactly 1 switches a sensor off
}

TEST(SensorSettings, BadOffsetNamesItsKeyAndKeepsTheRest) {
    // The trailing "C" after the number makes the offset text unparsable.
    const auto settings = SettingsList::parse("Sensor_a_label=Out\r\nSensor_a_offset=1,5C\r\n");
    try {
        sensorSettings(settings, "a");
        FAIL() << "no error";
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.settingKey(), "Sensor_a_offset");
        EXPECT_NE(std::string(e.what()).find("'1,5C'"), std::string::npos);
    }
    EXPECT_EQ(settingsWithoutOffsets(settings, "a").label, "Out");
}

TEST(Hundredths, ShortestDecimal) {
    const std::pair<std::int32_t, std::string_view> cases[] = {
        {2125, "21.25"}, {2150, "21.5"}, {2100, "21"}, {-5, "-0.05"},
        {-250, "-2.5"},  {0, "0"},       {7, "0.07"},  {INT32_MIN, "-21474836.48"},
    };
    // INT32_MIN formats without overflowing: -2147483648 hundredths gives "-21474836.48".
    for (const auto& [hundredths, text] : cases) EXPECT_EQ(hundredthsText(hundredths), text) << hundredths;
}

TEST(Hundredths, TenthsRoundHalvesAwayFromZero) {
    const std::pair<std::int32_t, std::string_view> cases[] = {
        {2125, "21.3"}, {2124, "21.2"}, {-35, "-0.4"}, {-34, "-0.3"}, {-4, "0.0"}, {0, "0.0"}, {-1250, "-12.5"},
    };
    // A result that rounds to zero drops its sign, so -4 gives "0.0" while -35 rounds away from
    // zero to "-0.4".
    for (const auto& [hundredths, text] : cases) EXPECT_EQ(tenthsText(hundredths), text) << hundredths;
}
