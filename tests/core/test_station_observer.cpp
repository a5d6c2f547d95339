/*
 * Checks how ObserverList passes station events on to the observers added to it. Recorder and
 * FullRecorder turn each callback into a string in one events vector, so a test compares a whole
 * ordered history with one EXPECT_EQ. The tests cover what an observer is sent the moment it is
 * added, that a status equal to the last one is not sent again, and that clear stops all delivery.
 */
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
        // Each presence flag shows as + or -, so sensor "on" present and module "off" absent reads
        // "on+|off-".
        events.push_back("status " + s.sensor + (s.sensorPresent ? "+" : "-") + "|" + s.module +
                         (s.modulePresent ? "+" : "-"));
    }
    void onRefresh(const Readings& r, const ChannelState& c) override {
        // Only the current temperature and the first S channel are written down; the rest of both
        // structs is left out.
        events.push_back("refresh " + std::to_string(r.curTemp) + " " + std::to_string(c.chanS[0]));
    }
};

// Hears the sensors, the alerts and the outlook too.
struct FullRecorder : Recorder {
    void onSensors(const SensorList& s) override { events.push_back("sensors " + std::to_string(s.size())); }
    void onAlert(const Alert& a) override { events.push_back("alert " + a.title); }
    void onFrostOutlook(const FrostOutlook& o) override { events.push_back(o.frost ? "frost" : "no frost"); }
    void onUploads(const std::vector<UploadStatus>& u) override {
        std::string names;
        for (const UploadStatus& s : u)
            names += " " + s.name + (s.lastSuccess ? "@" + std::to_string(*s.lastSuccess) : "");
        events.push_back("uploads" + names);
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
    // The early observer first hears the status "-|-" from add itself, then one status for the two
    // identical sends.
    EXPECT_EQ(early.events, (std::vector<std::string>{"status -|-", "status on+|off-", "reading -3", "refresh -3 1"}));
    // Added after the reading, the late observer gets the latest status at once but not the past
    // reading; the refresh reaches both.
    EXPECT_EQ(late.events, (std::vector<std::string>{"status on+|off-", "refresh -3 1"}));
    list.clear();
    list.onReading(5);
    // After clear neither recorder is called, so the late one keeps its two events.
    EXPECT_EQ(late.events.size(), 2u);
}

// A late observer also learns the sensors, tonight's outlook and the
// latest upload list; an alert is an event of its moment and is not
// repeated to it.
TEST(ObserverList, LateObserversGetTheSensorsAndTheOutlookButNoPastAlert) {
    ObserverList list;
    FullRecorder early, late;
    list.add(&early);
    list.onSensors(SensorList(2));
    list.onFrostOutlook({std::nullopt, std::nullopt, 200, true});
    list.onUploads({{"wu", "Weather Underground", true, std::nullopt, true}});
    list.onUploads({{"wu", "Weather Underground", true, 1797483109, false},
                    {"owm", "OpenWeatherMap", false, std::nullopt, false}});
    list.onAlert({AlertKind::frost, "", "Frost tonight", "", 4, {}, 0});
    list.add(&late);
    // The early observer's "sensors 0" comes from add with nothing yet sent, just as "status -|-"
    // does.
    EXPECT_EQ(early.events, (std::vector<std::string>{"status -|-", "sensors 0", "sensors 2", "frost", "uploads wu",
                                                      "uploads wu@1797483109 owm", "alert Frost tonight"}));
    // The late observer gets the status, the sensors, the outlook and only the latest of the two
    // upload lists, but not the alert.
    EXPECT_EQ(late.events, (std::vector<std::string>{"status -|-", "sensors 2", "frost", "uploads wu@1797483109 owm"}));
}
