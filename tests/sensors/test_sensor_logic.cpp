// The plain parts of the sysfs sensors: the w1_slave text, the names, the
// tracker of found and lost sensors, and the choice of the shown reading.
#include <gtest/gtest.h>

#include "sensors/sensor_choice.h"
#include "sensors/sensor_names.h"
#include "sensors/sensor_tracker.h"
#include "sensors/w1_slave.h"

namespace nembra {
namespace {

using Status = W1Reading::Status;

// Each case pairs the file text with the status and hundredths expected; t=23125 becomes 2313, and
// t=-10125 becomes -1013.
TEST(W1Slave, AcceptsOnlyAGoodCrcAndARealTemperature) {
    const struct {
        const char* text;
        Status status;
        std::int32_t centi;
    } cases[] = {
        {"72 01 4b 46 7f ff 0e 10 57 : crc=57 YES\n72 01 4b 46 7f ff 0e 10 57 t=23125\n", Status::reading, 2313},
        {"5e ff 4b 46 7f ff 02 10 d6 : crc=d6 YES\n5e ff 4b 46 7f ff 02 10 d6 t=-10125\n", Status::reading, -1013},
        {"90 fc 4b 46 7f ff 0c 10 1c : crc=1c YES\n90 fc 4b 46 7f ff 0c 10 1c t=-55000\n", Status::reading, -5500},
        {"00 00 4b 46 7f ff 0c 10 00 : crc=00 YES\r\n00 00 4b 46 7f ff 0c 10 00 t=0\r\n", Status::reading, 0},
        {"72 01 4b 46 7f ff 0e 10 57 : crc=58 NO\n72 01 4b 46 7f ff 0e 10 57 t=23125\n", Status::rejected, 0},
        {"50 05 4b 46 7f ff 0c 10 1c : crc=1c YES\n50 05 4b 46 7f ff 0c 10 1c t=85000\n", Status::rejected, 0},
        {"00 00 00 00 00 00 00 00 00 : crc=00 YES\n00 00 00 00 00 00 00 00 00 t=0\n", Status::gone, 0},
        {"", Status::rejected, 0},
        {"72 01 4b 46 7f ff 0e 10 57 : crc=57 YES\n", Status::rejected, 0},
        {"72 01 4b 46 7f ff 0e 10 57 : crc=57 YES\n72 01 4b 46 7f ff 0e 10 57 t=\n", Status::rejected, 0},
        {"72 01 4b 46 7f ff 0e 10 57 : crc=57 YES\n72 01 4b 46 7f ff 0e 10 57 t=999999\n", Status::rejected, 0},
    };
    for (const auto& c : cases) {
        const W1Reading reading = parseW1Slave(c.text);
        EXPECT_EQ(reading.status, c.status) << c.text;
        EXPECT_EQ(reading.centiCelsius, c.centi) << c.text;
        // A problem text is present exactly when the status is not a reading.
        EXPECT_EQ(reading.problem.empty(), c.status == Status::reading) << c.text;
    }
}

TEST(SensorNames, ThousandthsBecomeHundredthsHalvesAwayFromZero) {
    const struct {
        std::int64_t milli, centi;
    } cases[] = {{0, 0}, {4, 0}, {5, 1}, {23125, 2313}, {23124, 2312}, {-4, 0}, {-5, -1}, {-1065, -107}, {-1064, -106}};
    for (const auto& c : cases) EXPECT_EQ(centiFromMilli(c.milli), c.centi) << c.milli;
}

TEST(SensorNames, OneWireThermometersByFamily) {
    const struct {
        const char* id;
        bool thermometer;
    } cases[] = {{"28-0316a279d6ff", true},  {"10-000802b4ba0e", true}, {"22-00000012ab34", true},
                 {"3b-0000001a2b3c", true},  {"42-00000012ab34", true}, {"w1_bus_master1", false},
                 {"29-0316a279d6ff", false}, {"28-0316a279d6f", false}, {"28-0316a279d6fg", false},
                 {"280316a279d6ffx", false}};
    // Families 28, 10, 22, 3b and 42 with a dash and twelve hex digits pass; family 29, eleven
    // digits, a 'g' or no dash fail.
    for (const auto& c : cases) EXPECT_EQ(isW1ThermometerId(c.id), c.thermometer) << c.id;
    EXPECT_EQ(w1SensorName("28-0316a279d6ff"), "w1-28-0316a279d6ff");
}

TEST(SensorNames, HwmonNamesAreSafeAndTellTheirKind) {
    // Slashes and colons in the device path become underscores, and an empty path is left out of
    // the name.
    EXPECT_EQ(hwmonSensorName("coretemp", "platform/coretemp.0", "temp1"), "hwmon-coretemp-platform_coretemp.0-temp1");
    EXPECT_EQ(hwmonSensorName("sht3x", "platform/i2c-1/1-0044", "temp1"), "hwmon-sht3x-platform_i2c-1_1-0044-temp1");
    EXPECT_EQ(hwmonSensorName("acpitz", "", "temp2"), "hwmon-acpitz-temp2");
    EXPECT_EQ(hwmonSensorName("k10temp", "pci0000:00/0000:00:18.3", "temp1"),
              "hwmon-k10temp-pci0000_00_0000_00_18.3-temp1");
    EXPECT_EQ(sensorKindOf("temper-1-1.2-internal"), SensorKind::temper);
    EXPECT_EQ(sensorKindOf("w1-28-0316a279d6ff"), SensorKind::oneWire);
    EXPECT_EQ(sensorKindOf("hwmon-acpitz-temp2"), SensorKind::hwmon);
    // The kind comes from the name's prefix; "w1" without its dash is other.
    EXPECT_EQ(sensorKindOf("w1"), SensorKind::other);
}

TEST(SensorTracker, LostAfterThreeFailuresInARowOrAtOnceWhenGone) {
    using Change = SensorTracker::Change;
    SensorTracker tracker;
    EXPECT_EQ(tracker.failed("a"), Change::none);  // never found: nothing to lose
    EXPECT_EQ(tracker.answered("a"), Change::found);
    EXPECT_EQ(tracker.answered("a"), Change::none);
    EXPECT_EQ(tracker.failed("a"), Change::none);
    EXPECT_EQ(tracker.failed("a"), Change::none);
    EXPECT_EQ(tracker.answered("a"), Change::none);  // an answer starts the count again
    EXPECT_EQ(tracker.failed("a"), Change::none);
    EXPECT_EQ(tracker.failed("a"), Change::none);
    // The third failure in a row loses it; further failures change nothing, and gone() loses a
    // present sensor at once.
    EXPECT_EQ(tracker.failed("a"), Change::lost);
    EXPECT_EQ(tracker.failed("a"), Change::none);
    EXPECT_TRUE(tracker.present().empty());
    EXPECT_EQ(tracker.answered("a"), Change::found);
    EXPECT_EQ(tracker.gone("a"), Change::lost);
    EXPECT_EQ(tracker.gone("a"), Change::none);
}

// One event for the choice: a sample (with or without a temperature) or a loss.
struct Event {
    std::string name;
    std::optional<std::int32_t> centi;  // none with lost: a humidity-only sample
    bool lost = false;
};

TEST(SensorChoice, ShowsTheBestSensorThatAnswers) {
    const Event temper{"temper-1-1.2-internal", 2100};
    const Event w1a{"w1-28-0316a279d6ff", 2313};
    const Event w1b{"w1-28-000000000001", 1800};
    const Event hwmon{"hwmon-coretemp-platform_coretemp.0-temp1", 4500};
    const Event humidity{"hwmon-sht3x-i2c-1-44-humidity1", std::nullopt};
    const auto lost = [](const Event& e) { return Event{e.name, std::nullopt, true}; };
    const struct {
        const char* what;
        std::string wanted;
        std::vector<Event> events;
        std::optional<std::string> shown;
    } cases[] = {
        {"nothing yet", "", {}, std::nullopt},
        {"1-wire before hwmon", "", {hwmon, w1a}, w1a.name},
        {"TEMPer before 1-wire", "", {w1a, hwmon, temper}, temper.name},
        {"the first found of a kind", "", {w1a, w1b, w1b}, w1a.name},
        {"the next when the shown goes", "", {w1a, w1b, lost(w1a)}, w1b.name},
        {"hwmon only when named: the computer's own chips", "", {hwmon}, std::nullopt},
        {"its place again when it comes back", "", {w1a, w1b, lost(w1a), w1a}, w1a.name},
        {"none when every one went", "", {w1a, lost(w1a)}, std::nullopt},
        {"humidity alone is no reading", "", {humidity}, std::nullopt},
        {"the named one over the order", hwmon.name, {temper, w1a, hwmon}, hwmon.name},
        {"none while the named one is missing", hwmon.name, {temper, w1a}, std::nullopt},
        {"none when the named one went", hwmon.name, {hwmon, w1a, lost(hwmon)}, std::nullopt},
    };
    for (const auto& c : cases) {
        SensorChoice choice(c.wanted);
        for (const Event& e : c.events) {
            if (e.lost)
                choice.lost(e.name);
            else
                choice.sample({e.name, e.centi, std::nullopt});
        }
        ASSERT_EQ(choice.shown().has_value(), c.shown.has_value()) << c.what;
        if (c.shown) {
            EXPECT_EQ(choice.shown()->name, *c.shown) << c.what;
        }
    }
}

TEST(SensorChoice, TellsWhenTheShownReadingChanges) {
    SensorChoice choice;
    // sample() returns true when the shown sensor or its value changes.
    EXPECT_TRUE(choice.sample({"w1-28-00000000000b", 4500, std::nullopt}));
    EXPECT_FALSE(choice.sample({"w1-28-00000000000b", 4500, std::nullopt}));  // the same value
    EXPECT_TRUE(choice.sample({"w1-28-00000000000b", 4600, std::nullopt}));
    EXPECT_TRUE(choice.sample({"temper-1-1.2-internal", -250, std::nullopt}));  // a better sensor
    EXPECT_FALSE(choice.sample({"w1-28-00000000000b", 4700, std::nullopt}));    // not the shown one
    EXPECT_EQ(choice.shown(), (SensorChoice::Shown{"temper-1-1.2-internal", -250}));
    // lost() returns true only for the shown sensor, but a loss of any other still removes it.
    EXPECT_FALSE(choice.lost("w1-28-00000000000b"));
    EXPECT_FALSE(choice.lost("never-seen"));
    EXPECT_TRUE(choice.lost("temper-1-1.2-internal"));
    EXPECT_FALSE(choice.lost("temper-1-1.2-internal"));
    EXPECT_EQ(choice.shown(), std::nullopt);  // the 1-wire probe was lost too
}

}  // namespace
}  // namespace nembra
