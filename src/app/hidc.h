// The application object: its constructor builds and wires the station's
// devices, web servers and desktop parts in a fixed order, its methods handle
// their events, and its destructor takes them down in the shut-down order.
// It never reaches back into the station that owns it.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/handler_errors.h"
#include "devices/hid_backend.h"
#include "http/page_host.h"
#include "shell/balloon.h"

namespace nembra {

class StationState;
class StationObserver;
class ChannelMatrix;
class DesktopShell;
class HidController;
class DeviceHandlers;
class ThermoResponder;
class CameraResponder;
class StationSite;
class SensorRouter;
class SysfsPoller;
class TemperSensors;
class SensorSink;
class LatestSensors;

struct HidcParts {
    StationState& state;
    ChannelMatrix& channels;
    HidBackendFactory hidBackend;  // none: a machine without HID support
    DesktopShell& desktop;         // HeadlessDesktop without a display
    StationSite& site;             // answers the history port
    PageServerLimits limits;
    std::function<void()> exitChosen;        // the menu's Exit; posted to the event loop by the owner
    StationObserver* observer = nullptr;     // hears the devices' readings and status
    const LatestSensors* sensors = nullptr;  // for the notice's lines of the other sensors; none: no lines
};

class HIDC : public QObject {
public:
    // Throws when a part cannot be built (a web port taken, say).
    explicit HIDC(HidcParts parts);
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

    PageHost& pages() { return *pages_; }

    // Where the thermometers beside the station's own hand their samples.
    SensorSink& sensorSink();

private:
    StationState& state_;
    ChannelMatrix& channels_;
    DesktopShell& desktop_;
    std::function<void()> exitChosen_;
    const LatestSensors* sensors_;  // may be null
    HandlerErrors handlerErrors_;
    std::unique_ptr<SensorRouter> sensorRouter_;  // between the device handlers and the observers
    std::unique_ptr<HidController> hidController_;
    std::unique_ptr<DeviceHandlers> deviceHandlers_;  // the OnEnumerate ... OnDeviceUnplug handlers
    std::unique_ptr<ThermoResponder> thermo_;
    std::unique_ptr<CameraResponder> camera_;
    std::unique_ptr<PageHost> pages_;           // every port: the two pages and the history port
    std::unique_ptr<SysfsPoller> sysfsPoller_;  // 1-wire probes and hwmon sensors
    std::unique_ptr<HidBackend> temperBackend_;
    std::unique_ptr<TemperSensors> tempers_;
    BalloonRecord notifyRecord_;
};

}  // namespace nembra
