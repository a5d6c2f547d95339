// The station's sink for the sensors: what the observers hear and what
// curTemp holds as the own thermometer and the sensors come and go.
#include <gtest/gtest.h>

#include "app/sensor_router.h"
#include "core/cp1251.h"
#include "support/event_pump.h"

namespace nembra {
namespace {

// Every event the observers hear, in order.
class Heard final : public StationObserver {
public:
    void onReading(std::int32_t celsius) override { events.push_back("reading " + std::to_string(celsius)); }
    void onDeviceStatus(const DeviceStatus& status) override {
        events.push_back(std::string("status ") + (status.sensorPresent ? "present " : "absent ") + status.sensor);
    }
    std::vector<std::string> take() { return std::exchange(events, {}); }
    std::vector<std::string> events;
};

using Lines = std::vector<std::string>;

// The own thermometer's status text before any device was seen.
const std::string kNoThermometer("датчик отсутствует"_cp);

class SensorRouterTest : public ::testing::Test {
protected:
    explicit SensorRouterTest(std::string wanted = {}) : router_(state_, &heard_, std::move(wanted)) {}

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

    StationState state_{AppPaths{}};
    Heard heard_;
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
    NamedSensorRouterTest() : SensorRouterTest("hwmon-a-temp1") {}
};

TEST_F(NamedSensorRouterTest, OnlyTheNamedSensorIsShown) {
    EXPECT_EQ(sample("w1-28-000000000001", 2150), Lines{});
    EXPECT_EQ(sample("hwmon-a-temp1", 4049), (Lines{"status present " + kNoThermometer, "reading 40"}));
}

TEST(SensorRouterLifetime, SamplesOnTheirWayDieWithTheRouter) {
    StationState state{AppPaths{}};
    Heard heard;
    {
        SensorRouter router(state, &heard, {});
        router.onSample({"w1-28-000000000001", 2150, std::nullopt});
    }
    test::pumpPending();
    EXPECT_EQ(heard.events, Lines{});
    EXPECT_EQ(state.curTemp, 0);
}

}  // namespace
}  // namespace nembra
