#include "app/hidc.h"

#include <QCoreApplication>

#include "app/clock.h"
#include "app/cp1251.h"
#include "app/station.h"
#include "devices/device_handlers.h"
#include "devices/hid_controller.h"
#include "shell/notice_window.h"
#include "shell/tray_icon.h"
#include "shell/voice_plugin.h"
#include "weather/report.h"
#include "publish/http_client.h"
#include "publish/microblog.h"
#include "web/web_interface.h"

namespace nembra {

HIDC::HIDC(Station& station) : station_(station) {
    // Construction order: the HID controller, the thermometer server, the
    // camera server, the notice window, the tray menu and icon, the HTTP client.
    // The controller's first pass runs when its device-change handler is
    // attached: the devices present now are found and the module is written.
    const HidBackendFactory& hidBackend = station_.options().hidBackend;
    hidController_ = std::make_unique<HidController>(hidBackend ? hidBackend() : nullptr);
    deviceHandlers_ = std::make_unique<DeviceHandlers>(
        station_.state(), station_.channels(), *hidController_,
        [this](std::int16_t kind, const std::string& text, const std::string& title) {
            trayBalloon(kind, text, title);
        });
    deviceHandlers_->attach();

    web_ = std::make_unique<WebInterface>(station_);
    if (station_.options().gui) {
        splashInit();
        trayMenu_ = std::make_unique<TrayMenu>(
            station_.state().settingValue("menu0"), station_.state().settingValue("menu1"),
            station_.state().settingValue("menu2"), [this](int tag) { onMenuClick(tag); });
        trayIcon_ = std::make_unique<TrayIcon>(*trayMenu_, [this] { showCurrentData(); });
    }

    // Last: the HTTPS client with its cookie store and TLS layer, and the
    // microblog client on it.
    const StationState& state = station_.state();
    httpClient_ = std::make_unique<HttpClient>(caBundlePath(state.paths.folder, state.settingValue("Twitter_ca")));
    microblog_ = std::make_unique<Microblog>(*httpClient_, state.settingValue("Twitter_host"));
}

HIDC::~HIDC() {
    // The tick and the publishing round finish before anything they use goes.
    station_.stopTicking();
    // Both web servers close, with every connection still open.
    web_.reset();
    // Every device reader stops; nothing writes to the module any more.
    deviceHandlers_.reset();
    hidController_.reset();
    station_.unregisterHotKeys();
    trayIcon_.reset();
}

void HIDC::splashInit() { splash_ = std::make_unique<NoticeWindow>(); }

void HIDC::showTemperature(const std::string& text, const std::string& hint) {
    if (!trayIcon_) return;
    trayIcon_->setText(text);
    trayIcon_->setHint(hint);
}

void HIDC::trayBalloon(std::int16_t kind, const std::string& text, const std::string& title) {
    notifyRecord_.update(kind, text, title);
    if (trayIcon_)
        trayIcon_->showBalloon(notifyRecord_.icon, notifyRecord_.title(), notifyRecord_.text(), notifyRecord_.timeoutMs);
}

void HIDC::showCurrentData() {
    if (!splash_) return;
    const Readings readings = station_.state().readings();
    // The plug-in speaks the temperature the notice showed.
    splash_->show(currentDataText(readings, longTimeText(localNow())), [this, temp = readings.curTemp] {
        callVoicePlugin(station_.state().paths, temp, 2, "tem");
    });
}

void HIDC::onMenuClick(int tag) {
    switch (tag) {
        case 0:
            showCurrentData();
            break;
        case 2:
            if (trayIcon_)
                trayIcon_->showBalloon(BalloonIcon::Information, "nembra"_cp,
                                       "Разработка: Kalvora, Dunmere Inc.\nwww.kalvora.example"_cp, 10000);
            break;
        case 3: {
            // The shut-down destroys this object and the menu that called
            // here, so it runs from the event loop, after this call.
            Station& station = station_;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&station] { station.shutdown(); }, Qt::QueuedConnection);
            break;
        }
        default:
            break;
    }
}

}  // namespace nembra
