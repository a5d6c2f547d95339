#include "app/station.h"

#include <QCoreApplication>

#include "app/clock.h"
#include "app/hidc.h"
#include "app/settings_file.h"
#include "shell/voice_plugin.h"
#include "publish/microblog.h"
#include "publish/publishing.h"
#include "weather/report.h"

namespace nembra {

using namespace std::chrono_literals;

Station::Station(StationOptions options) : options_(std::move(options)), state_(options_.paths) {}

Station::~Station() {
    appObject_.reset();
    stopTicking();
}

void Station::start() {
    ensureSettingsFile(state_.paths.settingsPath);
    {
        std::lock_guard guard(state_.lock);
        state_.settings = loadSettingsFile(state_.paths.settingsPath);
        const auto loaded =
            parseChannelStrings(state_.settings.value("checkS"), state_.settings.value("checkU"));
        state_.channels.chanS = loaded.states;
        state_.channels.chanU = loaded.holds;
    }
    // Numbers are formatted without the process locale, so "." is the
    // decimal separator everywhere.
    ticker_.start(100ms, [this] { tick(); });
    if (options_.gui)
        hotKeys_ = registerHotKeys([this] { callVoicePlugin(state_.paths, state_.curTemp, 2, "tem"); });

    try {
        appObject_ = std::make_unique<HIDC>(*this);
    } catch (const std::exception& e) {
        appObject_.reset();
        throw ConstructionFailed(e.what());
    }
    channels_.applyChannels();

    // The microblog login, on this thread before the event loop; its errors
    // are fatal. Posting starts only after it returned true.
    if (state_.settingValue("Twitter") == "1") {
        Microblog& blog = appObject_->microblog();
        const bool loggedIn =
            blog.microblogLogin(state_.settingValue("Twitter_login"), state_.settingValue("Twitter_pass"));
        microblog_ = &blog;
        state_.microblogOn = loggedIn;
    }

    state_.ftpOn = state_.settingValue("FTP") == "1";
}

void Station::shutdown() {
    appObject_.reset();
    stopTicking();
    QCoreApplication::exit(0);
}

void Station::stopTicking() {
    ticker_.stop();
    publisher_.stop();
}

void Station::tick() {
    channels_.releaseStep();
    const auto due = schedule_.advance();
    if (due.refresh) displayRefresh();
    if (due.publish) publish();
}

void Station::displayRefresh() {
    const LocalTime now = localNow();
    const std::int32_t temp = state_.curTemp;
    if (now.hour == 13 && now.minute == 0) state_.t13 = temp;
    if (now.hour == 21 && now.minute == 0) state_.t21 = temp;

    // Headless there is no icon to update: the main thread is left asleep.
    if (!options_.gui && !options_.displayObserver) return;
    QMetaObject::invokeMethod(
        &mainThread_,
        [this, text = degreesText(temp), hint = trayHintText(temp)] {
            if (appObject_) appObject_->showTemperature(text, hint);
            if (options_.displayObserver) options_.displayObserver(text);
        },
        Qt::QueuedConnection);
}

void Station::publish() {
    if (!state_.microblogOn && !state_.ftpOn) return;
    const std::int32_t temp = state_.curTemp;
    publisher_.offer([this, temp](const std::atomic<bool>& cancelled) {
        publishRound(state_, microblog_.load(), temp, cancelled);
    });
}

}  // namespace nembra
