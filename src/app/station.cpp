#include "app/station.h"

#include <unistd.h>

#include <QCoreApplication>

#include "app/display_refresh.h"
#include "app/module_loader.h"
#include "app/service_notify.h"
#include "app/station_ports.h"
#include "app/upload_statuses.h"
#include "app/voice_plugin.h"
#include "core/cp1251.h"
#include "core/journal.h"
#include "core/setting_keys.h"
#include "core/settings_file.h"
#include "history/history_settings.h"
#include "http/listen_address.h"
#include "publish/publisher.h"
#include "publish/targets/targets_table.h"
#include "shell/desktop_shell.h"

namespace nembra {

using namespace std::chrono_literals;

namespace {

// How long an alert's balloon stays: long enough to be read on coming back to the desk.
constexpr int kAlertBalloonMs = 30000;

}  // namespace

Station::Station(StationOptions options)
    : options_(std::move(options)),
      desktop_(options_.desktop ? *options_.desktop : headless_),
      state_(options_.paths, *options_.clock) {}

Station::~Station() { tearDown(); }

void Station::start() {
    for (StationObserver* observer : options_.observers) observers_.add(observer);
    observers_.add(&site_);
    observers_.add(&latestSensors_);
    ensureSettingsFile(state_.paths.settingsPath);
    state_.loadSettings();
    channels_.loadFromSettings();
    // Alerts go to the observers (channels, MQTT) and, with a display, the balloon.
    alerts_ = std::make_unique<AlertDriver>(state_, observers_, [this](const Alert& alert) {
        desktop_.showBalloon(BalloonIcon::Warning, utf8ToCp1251(alert.title), utf8ToCp1251(alert.message),
                             kAlertBalloonMs);
    });
    observers_.add(alerts_.get());
    // The history port opens with the other two; the history joins it last.
    if (historyConfig(state_.settings()).on) site_.awaitPart();
    // Numbers are formatted without the process locale, so "." is the
    // decimal separator everywhere.
    ticker_.start(100ms, [this] { tick(); });
    desktop_.registerHotKeys([this] { callVoicePlugin(state_.paths, state_.curTemp, 2, "tem"); });

    try {
        appObject_ = std::make_unique<HIDC>(HidcParts{
            .state = state_,
            .channels = channels_,
            .hidBackend = options_.hidBackend,
            .desktop = desktop_,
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
            .sensors = &latestSensors_,
        });
    } catch (const std::exception& e) {
        appObject_.reset();
        throw ConstructionFailed(e.what());
    }
    channels_.applyChannels();
    tellPages();

    // Publishing, last: the targets of the table that are switched on, and
    // their starts (the microblog's login) on this thread before the event
    // loop; their errors are fatal, unless the station was asked to stop
    // meanwhile. The rounds begin only after every start returned.
    if (anyTargetSwitchedOn(state_.settings())) startPublishing();
    if (stopRequested_) return;  // the stop waits on the event loop
    startExtensions();
}

void Station::startPublishing() {
    const auto* module = loadModule<PublishModule>(state_.paths.programFolder, ModuleId::publish);
    publishing_.reset(module->createPublisher(state_));
    try {
        publishing_->start(stopRequested_);
    } catch (...) {
        if (stopRequested_) return;
        throw;
    }
    if (!publishing_->anyOn()) return;
    publishingForTick_ = publishing_.get();
    observers_.add(publishing_.get());  // the weather networks send the shown sensor
}

// Any thread (the history port answers on its own): the publisher is read
// through the tick's atomic, set once every start has returned.
std::vector<PublishRounds> Station::publishRounds() const {
    std::vector<PublishRounds> rounds;
    if (const Publisher* publishing = publishingForTick_) {
        for (const TargetReport& target : publishing->reports())
            rounds.push_back({target.name, target.counts.ok, target.counts.failed});
    } else {
        for (const TargetSwitch& target : kTargetSwitches) rounds.push_back({std::string(target.name)});
    }
    return rounds;
}

// One line with the addresses of both pages, then one for the history port,
// for the journal: at the bound address, or at the host's name when the
// ports listen on every address (a name may resolve to an address they do
// not listen on, as Debian's 127.0.1.1).
void Station::tellPages() {
    std::string host = bindAddress(state_.settings().value(keys::webBind.name)).value_or("");
    if (host.empty()) {
        char name[256] = "localhost";
        ::gethostname(name, sizeof name - 1);
        host = name;
    }
    const PageHost& pages = appObject_->pages();
    auto url = [&](std::string_view page) {
        return "http://" + host + ":" + std::to_string(pages.port(page).value_or(0)) + "/";
    };
    journalLine("thermometer page " + url(kThermometerPage) + ", camera page " + url(kCameraPage));
    if (pages.port(kHistoryPage)) journalLine("history page " + url(kHistoryPage));
    if (const std::string failure = pages.failure(kHistoryPage); !failure.empty())
        journalLine("no history page: " + failure);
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
    alerts_.reset();
    alertChannels_ = nullptr;
    extensions_.clear();
    appObject_.reset();
    // Hot keys registered before a start-up that failed.
    desktop_.unregisterHotKeys();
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
    IconTexts icon = refreshReadings(state_, latestSensors_.copy());
    observers_.onRefresh(state_.readings(), channels_.snapshot());
    QMetaObject::invokeMethod(
        &mainThread_,
        [this, icon = std::move(icon)] {
            if (appObject_) appObject_->showTemperature(icon.text, icon.hint);
            if (options_.displayObserver) options_.displayObserver(icon.text);
            tellUploads();
        },
        Qt::QueuedConnection);
}

// On the main thread with each refresh: the targets' rounds run on workers,
// and the observers hear of them only when one changed.
void Station::tellUploads() {
    const Publisher* publishing = publishingForTick_;
    if (!publishing) return;
    std::vector<UploadStatus> uploads = uploadStatuses(publishing->reports());
    if (uploads == toldUploads_) return;
    toldUploads_ = uploads;
    observers_.onUploads(uploads);
}

void Station::publish() {
    Publisher* publishing = publishingForTick_;
    if (!publishing) return;
    const std::int32_t temp = state_.curTemp;
    publisher_.offer(
        [publishing, temp](const std::atomic<bool>& cancelled) { publishing->publishRound(temp, cancelled); });
}

}  // namespace nembra
