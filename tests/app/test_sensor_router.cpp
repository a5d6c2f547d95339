// The station's sink for the sensors: what the observers hear and what
// curTemp holds as the own thermometer and the sensors come and go.
#include <gtest/gtest.h>

#include "app/sensor_router.h"
#include "core/cp1251.h"
#include "support/event_pump.h"
#include "support/temp_folder.h"

namespace nembra {

// gtest prints a failed comparison of lists with this.
void PrintTo(const SensorReading& s, std::ostream* out) {
    const auto value = [](const std::optional<std::int32_t>& v) { return v ? std::to_string(*v) : "-"; };
    *out << s.name << " '" << s.label << "' " << (s.present ? "present" : "absent") << (s.shown ? " shown " : " ")
         << value(s.centiCelsius) << " " << value(s.centiPercent) << " " << value(s.centiDewPoint);
}

namespace {

// Every event the observers hear, in order.
class Heard final : public StationObserver {
public:
    void onReading(std::int32_t celsius) override { events.push_back("reading " + std::to_string(celsius)); }
    void onDeviceStatus(const DeviceStatus& status) override {
        events.push_back(std::string("status ") + (status.sensorPresent ? "present " : "absent ") + status.sensor);
    }
    void onSensors(const SensorList& sensors) override { lists.push_back(sensors); }
    std::vector<std::string> take() { return std::exchange(events, {}); }
    std::vector<std::string> events;
    std::vector<SensorList> lists;
};

// A station whose settings.ini holds `settings`.
struct SettledState {
    explicit SettledState(const std::string& settings) {
        test::writeFile(folder / "settings.ini", settings);
        state.loadSettings();
    }
    test::TempFolder folder{"nembra-router"};
    StationState state{AppPaths{folder.path(), folder / "settings.ini", {}, {}}};
};

using Lines = std::vector<std::string>;

// The own thermometer's status text before any device was seen.
const std::string kNoThermometer("датчик отсутствует"_cp);

class SensorRouterTest : public ::testing::Test {
protected:
    explicit SensorRouterTest(const std::string& settings = {})
        : settled_(settings), router_(state_, &heard_, [this](const std::string& line) { lines_.push_back(line); }) {}

    // A sample from another thread, as the poller hands it over.
    Lines sample(const std::string& name, std::int32_t centi) {
        std::thread([&] { router_.onSample({name, centi, std::nullopt}); }).join();
        test::pumpPending();
        return heard_.take();
    }
    Lines lose(const std::string& name) {
        router_.onSensorLost(name);
        test::pumpPending();
        return heard_.take();
    }
    Lines own(bool present) {
        state_.sensorStatus = present ? "found" : "removed";
        if (!present) state_.curTemp = 0;  // as the device handlers do
        router_.onDeviceStatus({state_.sensorStatus, "module", present, false});
        return heard_.take();
    }

    SettledState settled_;
    StationState& state_ = settled_.state;
    Heard heard_;
    Lines lines_;
    SensorRouter router_;
};

TEST_F(SensorRouterTest, AChosenSensorIsTheReadingWhileTheOwnThermometerIsAbsent) {
    EXPECT_EQ(sample("w1-28-000000000001", 2150), (Lines{"status present " + kNoThermometer, "reading 22"}));
    EXPECT_EQ(state_.curTemp, 22);
    EXPECT_EQ(sample("w1-28-000000000001", -250), (Lines{"reading -3"}));
    EXPECT_EQ(sample("w1-28-00000000000b", 4000), Lines{});  // not the chosen one
    EXPECT_EQ(state_.curTemp, -3);
    EXPECT_EQ(lose("w1-28-000000000001"), (Lines{"reading 40"}));  // the next one takes its place
    EXPECT_EQ(lose("w1-28-00000000000b"), (Lines{"status absent " + kNoThermometer}));
    EXPECT_EQ(state_.curTemp, 0);
}

TEST_F(SensorRouterTest, TheOwnThermometerWinsAndHandsBackWhenItGoes) {
    EXPECT_EQ(own(true), (Lines{"status present found"}));
    state_.curTemp = 5;
    router_.onReading(5);
    EXPECT_EQ(heard_.take(), (Lines{"reading 5"}));
    EXPECT_EQ(sample("w1-28-000000000001", 2150), Lines{});
    EXPECT_EQ(state_.curTemp, 5);
    // The own status texts pass unchanged; the sensor's reading follows at once.
    EXPECT_EQ(own(false), (Lines{"status present removed", "reading 22"}));
    EXPECT_EQ(state_.curTemp, 22);
    EXPECT_EQ(own(true), (Lines{"status present found"}));
    EXPECT_EQ(lose("w1-28-000000000001"), Lines{});
    EXPECT_EQ(own(false), (Lines{"status absent removed"}));
    EXPECT_EQ(state_.curTemp, 0);
}

// Another device's removal zeroes curTemp in the device handlers; the
// sensor's reading stays the station's.
TEST_F(SensorRouterTest, AStatusWhileASensorIsShownKeepsItsReading) {
    sample("w1-28-000000000001", 2150);
    EXPECT_EQ(own(false), (Lines{"status present removed"}));
    EXPECT_EQ(state_.curTemp, 22);
}

class NamedSensorRouterTest : public SensorRouterTest {
protected:
    NamedSensorRouterTest() : SensorRouterTest("Sensor=hwmon-a-temp1\r\n") {}
};

TEST_F(NamedSensorRouterTest, OnlyTheNamedSensorIsShown) {
    EXPECT_EQ(sample("w1-28-000000000001", 2150), Lines{});
    EXPECT_EQ(sample("hwmon-a-temp1", 4049), (Lines{"status present " + kNoThermometer, "reading 40"}));
}

TEST(SensorRouterLifetime, SamplesOnTheirWayDieWithTheRouter) {
    StationState state{AppPaths{}};
    Heard heard;
    {
        SensorRouter router(state, &heard, [](const std::string&) {});
        router.onSample({"w1-28-000000000001", 2150, std::nullopt});
    }
    test::pumpPending();
    EXPECT_EQ(heard.events, Lines{});
    EXPECT_EQ(state.curTemp, 0);
}

// Labels, offsets and the switch come from the settings; the list holds every
// sensor in the order found, the own thermometer's reports among them.
class CalibratedSensorRouterTest : public SensorRouterTest {
protected:
    CalibratedSensorRouterTest()
        : SensorRouterTest(
              "Sensor_hid-0000-0003-1-1_offset=-0.5\r\nSensor_w1-28-000000000001_label=Greenhouse\r\n"
              "Sensor_w1-28-000000000001_offset=1.25\r\nSensor_temper-1-2-internal_humidity_offset=5\r\n"
              "Sensor_w1-28-00000000000b_off=1\r\nSensor_temper-1-3-internal_offset=x\r\n") {}

    const SensorList& list() const { return heard_.lists.back(); }
};

TEST_F(CalibratedSensorRouterTest, TheListCarriesEverySensorCalibrated) {
    EXPECT_EQ(sample("w1-28-000000000001", 2125), (Lines{"status present " + kNoThermometer, "reading 23"}));
    EXPECT_EQ(state_.curTemp, 23);  // 21.25 + 1.25 °C
    router_.onSample({"temper-1-2-internal", 2000, 9800});
    sample("w1-28-00000000000b", 1000);  // switched off: never listed
    // A TEMPer stick comes before a 1-wire probe as the shown sensor.
    const SensorList expected{
        {"w1-28-000000000001", "Greenhouse", true, false, 2250, std::nullopt, std::nullopt},
        {"temper-1-2-internal", "temper-1-2-internal", true, true, 2000, 10000, 2000},  // 98 + 5 % is 100 %
    };
    EXPECT_EQ(list(), expected);
    EXPECT_EQ(lines_, (Lines{"sensor w1-28-00000000000b is switched off by Sensor_w1-28-00000000000b_off"}));

    // The own thermometer takes the shown mark while it is attached.
    own(true);
    sample("hid-0000-0003-1-1", 1500);
    ASSERT_EQ(list().size(), 3u);
    EXPECT_FALSE(list()[1].shown);
    EXPECT_EQ(list()[2], (SensorReading{"hid-0000-0003-1-1", "hid-0000-0003-1-1", true, true, 1450, {}, {}}));

    // A lost sensor keeps its place with no values; it comes back under its name.
    lose("w1-28-000000000001");
    EXPECT_EQ(list()[0], (SensorReading{"w1-28-000000000001", "Greenhouse", false, false, {}, {}, {}}));
    sample("w1-28-000000000001", 2125);
    EXPECT_TRUE(list()[0].present);
    EXPECT_EQ(list().size(), 3u);
}

TEST_F(CalibratedSensorRouterTest, AnOffsetThatDoesNotConvertIsToldAndLeftOut) {
    sample("temper-1-3-internal", 2000);
    EXPECT_EQ(list().at(0).centiCelsius, 2000);
    EXPECT_EQ(lines_.at(0),
              "Sensor_temper-1-3-internal_offset: 'x' is not a number of degrees or percent;"
              " the sensor is shown without offsets");
}

}  // namespace
}  // namespace nembra
