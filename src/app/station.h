// One running station: start-up in its fixed order, the 100 ms tick, the
// publishing worker and the application object HIDC, whose construction
// wires the components and whose destruction is the shut-down.
#pragma once

#include <QObject>
#include <atomic>
#include <memory>

#include "app/publish_worker.h"
#include "app/station_state.h"
#include "app/tick_schedule.h"
#include "app/ticker.h"
#include "devices/channel_matrix.h"
#include "devices/hid_backend.h"
#include "shell/hot_keys.h"

namespace nembra {

class HIDC;
class Microblog;

struct StationOptions {
    AppPaths paths;
    bool gui = false;  // a display exists: tray, notice and hot keys are built
    // The HID devices; without a factory the station runs as on a machine
    // without HID support.
    HidBackendFactory hidBackend;
    // For tests: called on the main thread with the icon text (Windows-1251)
    // each time the tick's display refresh hands it over.
    std::function<void(const std::string& iconText)> displayObserver;
};

// The application object could not be built (a web port taken, say). The
// station ends with exit code 0 and this one-line reason.
class ConstructionFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Station {
public:
    explicit Station(StationOptions options);
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Start-up up to the event loop. Throws ConstructionFailed when the
    // application object cannot be built; any other error is fatal.
    void start();

    // The orderly shut-down: destroys the application object and ends the
    // event loop with exit code 0. Not from inside a method of the application
    // object: post it to the event loop from there.
    void shutdown();

    // Stops the ticker and the publishing worker, waiting for work in
    // progress. Part of the shut-down; safe to call twice.
    void stopTicking();

    // Releases the hot keys registered at start-up. Part of the shut-down.
    void unregisterHotKeys() { hotKeys_.reset(); }

    StationState& state() { return state_; }
    ChannelMatrix& channels() { return channels_; }
    const StationOptions& options() const { return options_; }
    HIDC* appObject() { return appObject_.get(); }

private:
    void tick();
    void displayRefresh();
    void publish();

    StationOptions options_;
    StationState state_;
    ChannelMatrix channels_{state_};
    QObject mainThread_;  // context for handing work to the main thread
    TickSchedule schedule_;
    PublishWorker publisher_;
    Ticker ticker_;
    std::unique_ptr<HotKeys> hotKeys_;  // with a display only
    std::unique_ptr<HIDC> appObject_;
    std::atomic<Microblog*> microblog_{nullptr};  // set by the start-up login
};

}  // namespace nembra
