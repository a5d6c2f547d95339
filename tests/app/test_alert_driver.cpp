// The alert engine as the station runs it: the tick's refresh handed to the
// main thread, the alerts and the outlook told to the observers outside
// their list's lock, and to the balloon.
#include <gtest/gtest.h>

#include <thread>

#include "app/alert_driver.h"
#include "support/event_pump.h"
#include "support/manual_clock.h"

namespace nembra {
namespace {

struct Heard final : StationObserver {
    void onAlert(const Alert& alert) override { events.push_back("alert " + alert.title); }
    void onFrostOutlook(const FrostOutlook& outlook) override {
        events.push_back(outlook.frost ? "outlook frost" : "outlook none");
    }
    std::vector<std::string> events;
};

TEST(AlertDriver, TheEveningWarningReachesTheObserversAndTheBalloon) {
    test::ManualClock clock({2026, 10, 24, 17, 59, 0, 0});
    StationState state(AppPaths{}, clock);
    ObserverList observers;
    Heard heard;
    std::vector<std::string> balloons;
    AlertDriver driver(state, observers, [&](const Alert& alert) { balloons.push_back(alert.title); });
    observers.add(&heard);
    observers.add(&driver);  // as the station registers it: alerts come back through the same list

    const auto refreshFromTheTick = [&] {
        std::thread([&] { observers.onRefresh({0, 5, 0}, ChannelState{}); }).join();
        test::pumpPending();
    };
    refreshFromTheTick();
    EXPECT_EQ(heard.events, std::vector<std::string>{});
    clock.setTime(18, 0);
    refreshFromTheTick();
    EXPECT_EQ(heard.events, (std::vector<std::string>{"outlook frost", "alert Frost tonight"}));
    EXPECT_EQ(balloons, std::vector<std::string>{"Frost tonight"});
}

}  // namespace
}  // namespace nembra
