#include "app/station.h"

#include <unistd.h>

#include <QCoreApplication>

#include "app/display_refresh.h"
#include "app/modules.h"
#include "app/service_notify.h"
#include "app/station_ports.h"
#include "app/voice_plugin.h"
#include "core/settings_file.h"
#include "history/history_settings.h"
#include "publish/publisher.h"
#include "shell/desktop_shell.h"

namespace nembra {

using namespace std::chrono_literals;

Station::Station(StationOptions options) : options_(std::move(options)), state_(options_.paths, *options_.clock) {}

Station::~Station() { tearDown(); }

void Station::start() {
    for (StationObserver* observer : options_.observers) observers_.add(observer);
    observers_.add(&site_);
    ensureSettingsFile(state_.paths.settingsPath);
    state_.loadSettings();
    channels_.loadFromSettings();
    // The history port opens with the other two; the history joins it last.
    if (historyOn(state_.settings())) site_.awaitPart();
    // Numbers are formatted without the process locale, so "." is the
    // decimal separator everywhere.
    ticker_.start(100ms, [this] { tick(); });
    if (options_.desktop)
        options_.desktop->registerHotKeys([this] { callVoicePlugin(state_.paths, state_.curTemp, 2, "tem"); });

    try {
        appObject_ = std::make_unique<HIDC>(HidcParts{
            .state = state_,
            .channels = channels_,
            .hidBackend = options_.hidBackend,
            .desktop = options_.desktop,
            .site = site_,
            .limits = options_.limits,
            // The shut-down destroys the menu that chose Exit, so it runs
            // from the event loop, after the menu's call has returned.
            .exitChosen =
                [this] {
                    QMetaObject::invokeMethod(
                        &mainThread_, [this] { shutdown(); }, Qt::QueuedConnection);
                },
            .observer = &observers_,
        });
    } catch (const std::exception& e) {
        appObject_.reset();
        throw ConstructionFailed(e.what());
    }
    channels_.applyChannels();
    tellPages();

    // Publishing, last: the HTTPS client and the microblog client, then the
    // login, on this thread before the event loop; its errors are fatal,
    // unless the station was asked to stop meanwhile. Posting starts only
    // after it returned true.
    const bool posting = state_.settingValue("Twitter") == "1";
    const bool uploading = state_.settingValue("FTP") == "1";
    if (posting || uploading) startPublishing(posting, uploading);
    if (stopRequested_) return;  // the stop waits on the event loop
    startExtensions();
}

void Station::startPublishing(bool posting, bool uploading) {
    publishing_ = loadPublisher(state_);
    publishingForTick_ = publishing_.get();
    if (posting) {
        try {
            state_.microblogOn = publishing_->microblogLogin(stopRequested_);
        } catch (...) {
            if (stopRequested_) return;
            throw;
        }
    }
    state_.ftpOn = uploading;
    publishing_->tellTargets();
}

// One line with the addresses of both pages, then one for the history port,
// for the journal.
void Station::tellPages() {
    char host[256] = "localhost";
    ::gethostname(host, sizeof host - 1);
    const PageHost& pages = appObject_->pages();
    auto url = [&](std::string_view page) {
        return "http://" + std::string(host) + ":" + std::to_string(pages.port(page).value_or(0)) + "/";
    };
    warnOnStandardError("thermometer page " + url(kThermometerPage) + ", camera page " + url(kCameraPage));
    if (pages.port(kHistoryPage)) warnOnStandardError("history page " + url(kHistoryPage));
    if (const std::string failure = pages.failure(kHistoryPage); !failure.empty())
        warnOnStandardError("no history page: " + failure);
}

void Station::shutdown() {
    notifyServiceManager("STOPPING=1");
    tearDown();
    QCoreApplication::exit(0);
}

void Station::tearDown() {
    // The tick and the publishing round finish before anything they use goes.
    ticker_.stop();
    publisher_.stop();
    observers_.clear();
    extensions_.clear();
    appObject_.reset();
    // Hot keys registered before a start-up that failed.
    if (options_.desktop) options_.desktop->unregisterHotKeys();
    publishingForTick_ = nullptr;
    publishing_.reset();
}

void Station::tick() {
    channels_.releaseStep();
    const auto due = schedule_.advance();
    if (due.refresh) displayRefresh();
    if (due.publish) publish();
}

void Station::displayRefresh() {
    IconTexts icon = refreshReadings(state_);
    observers_.onRefresh(state_.readings(), channels_.snapshot());
    // Headless there is no icon to update: the main thread is left asleep.
    if (!options_.desktop && !options_.displayObserver) return;
    QMetaObject::invokeMethod(
        &mainThread_,
        [this, icon = std::move(icon)] {
            if (appObject_) appObject_->showTemperature(icon.text, icon.hint);
            if (options_.displayObserver) options_.displayObserver(icon.text);
        },
        Qt::QueuedConnection);
}

void Station::publish() {
    Publisher* publishing = publishingForTick_;
    if (!publishing || (!state_.microblogOn && !state_.ftpOn)) return;
    const std::int32_t temp = state_.curTemp;
    publisher_.offer(
        [publishing, temp](const std::atomic<bool>& cancelled) { publishing->publishRound(temp, cancelled); });
}

}  // namespace nembra
