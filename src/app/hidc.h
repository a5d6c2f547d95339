// The application object: its constructor builds and wires the station's
// components in a fixed order, its methods handle their events, and its
// destructor is the shut-down sequence.
#pragma once

#include <QObject>
#include <cstdint>
#include <memory>
#include <string>

#include "shell/balloon.h"

namespace nembra {

class Station;
class HidController;
class DeviceHandlers;
class WebInterface;
class HttpClient;
class Microblog;
class NoticeWindow;
class TrayMenu;
class TrayIcon;

class HIDC : public QObject {
public:
    explicit HIDC(Station& station);
    ~HIDC() override;

    // The display refresh of the tick, on the main thread: icon text and tip
    // (Windows-1251).
    void showTemperature(const std::string& text, const std::string& hint);

    // A balloon over the station's tray icon: kind 0 none, 1 information,
    // 2 error, 3 warning; texts in Windows-1251. Main thread.
    void trayBalloon(std::int16_t kind, const std::string& text, const std::string& title);

    // The icon's click and the menu's current-data item: the current data in
    // the notice, then the temperature to the voice plug-in once the notice
    // has gone.
    void showCurrentData();

    // A chosen menu item, by its tag: 0 current data, 2 About, 3 Exit.
    void onMenuClick(int tag);

    // The desktop shell; all null without a display.
    NoticeWindow* notice() const { return splash_.get(); }
    TrayMenu* trayMenu() const { return trayMenu_.get(); }
    TrayIcon* trayIcon() const { return trayIcon_.get(); }

    // The microblog client on the station's HTTPS client (built last).
    Microblog& microblog() { return *microblog_; }

private:
    void splashInit();

    Station& station_;
    std::unique_ptr<HidController> hidController_;
    std::unique_ptr<DeviceHandlers> deviceHandlers_;  // the OnEnumerate ... OnDeviceUnplug handlers
    std::unique_ptr<WebInterface> web_;  // thermoServer and cameraServer
    std::unique_ptr<HttpClient> httpClient_;
    std::unique_ptr<Microblog> microblog_;
    std::unique_ptr<NoticeWindow> splash_;
    std::unique_ptr<TrayMenu> trayMenu_;
    std::unique_ptr<TrayIcon> trayIcon_;
    BalloonRecord notifyRecord_;
};

}  // namespace nembra
