// One running station, and the one owner of its start-up and shut-down:
// the settings, the 100 ms tick, the hot key, the application object HIDC,
// publishing and its worker, built in that order and taken down in reverse.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

#include "app/alert_driver.h"
#include "app/headless_desktop.h"
#include "app/hidc.h"
#include "app/latest_sensors.h"
#include "app/publish_worker.h"
#include "app/tick_schedule.h"
#include "app/ticker.h"
#include "core/channel_matrix.h"
#include "core/station_observer.h"
#include "core/station_state.h"
#include "core/upload_status.h"
#include "devices/hid_backend.h"
#include "history/metrics_text.h"
#include "http/page_server.h"
#include "http/station_site.h"

namespace nembra {

class DesktopShell;
class Publisher;
class AlertChannels;

struct StationOptions {
    AppPaths paths;
    // The desktop: tray, notice, hot key and error boxes. None: headless
    // (the station uses a HeadlessDesktop of its own).
    DesktopShell* desktop = nullptr;
    // The HID devices; without a factory the station runs as on a machine
    // without HID support.
    HidBackendFactory hidBackend;
    // For tests: called on the main thread with the icon text (Windows-1251)
    // each time the tick's display refresh hands it over.
    std::function<void(const std::string& iconText)> displayObserver;
    // The local time of the tick, the pages and the texts.
    const Clock* clock = &systemClock();
    PageServerLimits limits;
    // For tests: observers beside the extensions; they must outlive the station.
    std::vector<StationObserver*> observers;
};

// The application object could not be built (a web port taken, say). The
// station ends with exit code 0 and this one-line reason, shown in a box too
// when there is a desktop.
class ConstructionFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Station {
public:
    explicit Station(StationOptions options);
    ~Station();  // the shut-down, if shutdown() has not run
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Start-up up to the event loop. Throws ConstructionFailed when the
    // application object cannot be built; any other error is fatal.
    void start();

    // The orderly shut-down: takes every part down in order and ends the
    // event loop with exit code 0. Not from inside a method of the
    // application object: post it to the event loop from there.
    void shutdown();

    // Raised when the station is to stop: a start-up still waiting on the
    // network (the login) gives up at once and returns. Lock-free, so a
    // signal handler may raise it.
    std::atomic<bool>& stopRequested() { return stopRequested_; }

    StationState& state() { return state_; }
    ChannelMatrix& channels() { return channels_; }
    HIDC* appObject() { return appObject_.get(); }

    // Every target of the publishing table with its rounds so far (none
    // counted when publishing is off). Main thread.
    std::vector<PublishRounds> publishRounds() const;
    // Each alert channel's counts (none while no channel runs). Any thread.
    std::vector<AlertCounts> alertCounts() const;

private:
    void tellPages();
    void startPublishing();
    void startExtensions();
    void startHomeAutomation();  // mqtt_extension.cpp
    void startHistory();         // history_extension.cpp
    void startAlertChannels();   // alerts_extension.cpp
    void tearDown();
    void tick();
    void displayRefresh();
    void tellUploads();
    void publish();

    StationOptions options_;
    HeadlessDesktop headless_;
    DesktopShell& desktop_;  // the options' desktop, or headless_
    StationState state_;
    ChannelMatrix channels_{state_};
    // The history port's answers: /metrics, and the history's own while it runs.
    // Answers on the history port's thread.
    StationSite site_{[this] { return publishRounds(); }, [this] { return alertCounts(); }};
    QObject mainThread_;  // context for handing work to the main thread
    TickSchedule schedule_;
    PublishWorker publisher_;
    Ticker ticker_;
    std::unique_ptr<HIDC> appObject_;
    ObserverList observers_;
    LatestSensors latestSensors_;            // for the tray tip and the notice
    std::unique_ptr<AlertDriver> alerts_;    // from the settings' loading on
    std::unique_ptr<Publisher> publishing_;  // only when a target is switched on
    // Parts beside the station's own (extensions.cpp), started last, stopped
    // right after the tick.
    std::vector<std::unique_ptr<StationObserver>> extensions_;
    // Set once every start returned and a target is on.
    std::atomic<Publisher*> publishingForTick_{nullptr};
    std::vector<UploadStatus> toldUploads_;  // the main thread's: the list last told
    // The alert channels among the extensions, once they started.
    std::atomic<const AlertChannels*> alertChannels_{nullptr};
    std::atomic<bool> stopRequested_{false};
};

}  // namespace nembra
