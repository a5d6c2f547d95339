// The other sensors' lines under the tray tip and the notice: nothing with
// one sensor, whole lines in Windows-1251 with several, and a tip that never
// reaches past what the shell keeps.
#include <gtest/gtest.h>

#include "core/cp1251.h"
#include "weather/report.h"
#include "weather/sensor_lines.h"

namespace nembra {
namespace {

SensorReading sensor(std::string name, std::string label, std::optional<std::int32_t> centi,
                     std::optional<std::int32_t> percent = std::nullopt, bool present = true, bool shown = false) {
    return {std::move(name), std::move(label), present, shown, centi, percent, std::nullopt};
}

const std::string kTip = trayHintText(21);
const std::string kNotice = currentDataText({21, 19, 8}, "14:05:00");

TEST(SensorLines, OneSensorOrNoneLeavesTipAndNoticeAsTheyWere) {
    const SensorList lists[] = {
        {},
        {sensor("hid-0000-0003-A1", "Outside", 2130, std::nullopt, true, true)},
        {sensor("w1-28-0316a279d6ff", "Porch", 2130, 4500)},  // not shown: still the only one
        {sensor("temper-1-t1-internal", "Shed", std::nullopt, std::nullopt, false)},
    };
    for (const SensorList& list : lists) {
        EXPECT_EQ(tipWithSensorLines(kTip, list), kTip) << list.size();
        EXPECT_EQ(withSensorLines(kNotice, list), kNotice) << list.size();
    }
}

TEST(SensorLines, ThreeSensorsAddTheTwoBesideTheShownOne) {
    const SensorList list = {
        sensor("temper-1-t1-internal", "Теплица", 2125, 4550),
        sensor("hid-0000-0003-A1", "hid-0000-0003-A1", 2130, std::nullopt, true, true),
        sensor("w1-28-0316a279d6ff", "Погреб", std::nullopt, std::nullopt, false),
    };
    const std::string lines = std::string("\nТеплица: 21.3 °C, 46 %\nПогреб: отсутствует"_cp);
    EXPECT_EQ(tipWithSensorLines(kTip, list), kTip + lines);
    // The notice has room for one line; it counts the others.
    EXPECT_EQ(withSensorLines(kNotice, list), kNotice + std::string("\nТеплица: 21.3 °C, 46 % (+1)"_cp));
    EXPECT_EQ(withSensorLines(kNotice, list, 2), kNotice + lines);
}

TEST(SensorLines, ValuesRoundHalvesAwayFromZeroAndLabelsBecomeWindows1251) {
    const struct {
        SensorReading other;
        std::string line;
    } cases[] = {
        {sensor("a", "Porch", -1250),
         "Porch: -12.5 \xB0"
         "C"},
        {sensor("a", "Porch", -5),
         "Porch: -0.1 \xB0"
         "C"},
        {sensor("a", "Porch", -4),
         "Porch: 0.0 \xB0"
         "C"},  // never "-0.0"
        {sensor("a", "Porch", 2149, 4549),
         "Porch: 21.5 \xB0"
         "C, 45 %"},
        {sensor("a", "Porch", 0, 10000),
         "Porch: 0.0 \xB0"
         "C, 100 %"},
        {sensor("a", "CPU", std::nullopt), std::string("CPU: нет данных"_cp)},
        // Cyrillic and the euro sign exist in the code page; a CJK character does not.
        {sensor("a", "Ёлка €5 \xE6\x97\xA5", 100),
         "\xA8\xEB\xEA\xE0 \x88"
         "5 ?: 1.0 \xB0"
         "C"},
    };
    for (const auto& c : cases) {
        const SensorList list = {sensor("own", "own", 0, std::nullopt, true, true), c.other};
        EXPECT_EQ(otherSensorLines(list), std::vector<std::string>{c.line}) << c.other.label;
    }
}

TEST(SensorLines, WithoutAShownSensorEverySensorHasALine) {
    const SensorList list = {sensor("a", "A", 100), sensor("b", "B", std::nullopt, std::nullopt, false)};
    EXPECT_EQ(otherSensorLines(list), (std::vector<std::string>{"A: 1.0 \xB0"
                                                                "C",
                                                                std::string("B: отсутствует"_cp)}));
}

// The shell cuts a tip at 127 bytes: the builder stops at a whole line and
// says that more sensors are left out.
TEST(SensorLines, TheTipKeepsWholeLinesWithinWhatTheShellShows) {
    SensorList list = {sensor("own", "own", 2100, std::nullopt, true, true)};
    for (int i = 0; i < 8; ++i) list.push_back(sensor("s" + std::to_string(i), "Sensor " + std::to_string(i), 1234));
    const std::string tip = tipWithSensorLines(kTip, list);
    EXPECT_LE(tip.size(), kTrayTipBytes);
    ASSERT_TRUE(tip.ends_with("\n\x85")) << tip;
    // Every line before the "…" is a whole line of a sensor, in order.
    const std::vector<std::string> all = otherSensorLines(list);
    std::string expected = kTip;
    for (std::size_t i = 0; expected.size() + 1 + all[i].size() + 2 <= kTrayTipBytes; ++i) expected += "\n" + all[i];
    EXPECT_EQ(tip, expected + "\n\x85");
    EXPECT_GT(expected.size(), kTip.size());

    // Lines that fill the tip to its last byte need no "…".
    const std::size_t left = kTrayTipBytes - kTip.size() - 1;  // one line of exactly this size fits
    const std::string label(left - std::string(": 1.0 \xB0"
                                               "C")
                                       .size(),
                            'x');
    const SensorList exact = {list[0], sensor("x", label, 100)};
    EXPECT_EQ(tipWithSensorLines(kTip, exact).size(), kTrayTipBytes);
    EXPECT_FALSE(tipWithSensorLines(kTip, exact).ends_with("\x85"));
    const SensorList over = {list[0], sensor("x", label + "x", 100)};
    EXPECT_EQ(tipWithSensorLines(kTip, over), kTip + "\n\x85");
}

}  // namespace
}  // namespace nembra
