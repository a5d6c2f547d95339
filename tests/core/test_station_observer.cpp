#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/station_observer.h"

using namespace nembra;

namespace {

struct Recorder : StationObserver {
    std::vector<std::string> events;
    void onReading(std::int32_t celsius) override { events.push_back("reading " + std::to_string(celsius)); }
    void onDeviceStatus(const DeviceStatus& s) override {
        events.push_back("status " + s.sensor + (s.sensorPresent ? "+" : "-") + "|" + s.module +
                         (s.modulePresent ? "+" : "-"));
    }
    void onRefresh(const Readings& r, const ChannelState& c) override {
        events.push_back("refresh " + std::to_string(r.curTemp) + " " + std::to_string(c.chanS[0]));
    }
};

}  // namespace

TEST(ObserverList, LateObserversStartFromTheLatestStatusAndRepeatsAreDropped) {
    ObserverList list;
    Recorder early, late;
    list.add(&early);
    list.onDeviceStatus({"on", "off", true, false});
    list.onDeviceStatus({"on", "off", true, false});  // no change
    list.onReading(-3);
    list.add(&late);
    ChannelState channels;
    channels.chanS[0] = 1;
    list.onRefresh({-3, 0, 0}, channels);
    EXPECT_EQ(early.events, (std::vector<std::string>{"status -|-", "status on+|off-", "reading -3", "refresh -3 1"}));
    EXPECT_EQ(late.events, (std::vector<std::string>{"status on+|off-", "refresh -3 1"}));
    list.clear();
    list.onReading(5);
    EXPECT_EQ(late.events.size(), 2u);
}
