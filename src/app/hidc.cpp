#include "app/hidc.h"

#include "app/command_line.h"
#include "app/latest_sensors.h"
#include "app/sensor_router.h"
#include "app/station_ports.h"
#include "app/voice_plugin.h"
#include "core/channel_matrix.h"
#include "core/cp1251.h"
#include "core/setting_keys.h"
#include "core/station_state.h"
#include "devices/device_handlers.h"
#include "devices/hid_controller.h"
#include "devices/thermometers/temper/temper_sensors.h"
#include "sensors/sysfs_poller.h"
#include "sensors/sysfs_tree.h"
#include "shell/desktop_shell.h"
#include "weather/report.h"
#include "weather/sensor_lines.h"
#include "web/camera_responder.h"
#include "web/thermo_responder.h"

namespace nembra {

HIDC::HIDC(HidcParts parts)
    : state_(parts.state),
      channels_(parts.channels),
      desktop_(parts.desktop),
      exitChosen_(std::move(parts.exitChosen)),
      sensors_(parts.sensors),
      handlerErrors_(desktop_, state_.clock) {
    // Construction order: the HID controller, the ports (thermometer, camera,
    // history), the notice window, the tray menu and icon. The
    // controller's first pass runs when its device-change handler is
    // attached: the devices present now are found and the module is written.
    sensorRouter_ = std::make_unique<SensorRouter>(state_, parts.observer);
    hidController_ = std::make_unique<HidController>(parts.hidBackend ? parts.hidBackend() : nullptr);
    deviceHandlers_ = std::make_unique<DeviceHandlers>(
        state_, channels_, *hidController_,
        [this](std::int16_t kind, const std::string& text, const std::string& title) {
            trayBalloon(kind, text, title);
        },
        DeviceHandlers::Warning{}, sensorRouter_.get(), sensorRouter_.get());
    deviceHandlers_->attach();
    // After the first pass, so that the own thermometer, when present, is
    // known before any sensor's sample.
    sysfsPoller_ = std::make_unique<SysfsPoller>(sysfsRoot(), *sensorRouter_);
    sysfsPoller_->start();
    // TEMPer sticks, through a backend of their own on their poller's thread.
    if (parts.hidBackend) temperBackend_ = parts.hidBackend();
    if (temperBackend_) {
        tempers_ = std::make_unique<TemperSensors>(*temperBackend_, *sensorRouter_);
        tempers_->start();
    }

    thermo_ = std::make_unique<ThermoResponder>(state_);
    camera_ = std::make_unique<CameraResponder>(state_, channels_);
    pages_ =
        std::make_unique<PageHost>(state_.settings(),
                                   stationPorts(*thermo_, *camera_, parts.site,
                                                [this](std::exception_ptr error) { handlerErrors_.report(error); }),
                                   parts.limits);
    desktop_.initNotice();
    desktop_.createTray(
        state_.settingValue(keys::menu0.name), state_.settingValue(keys::menu1.name),
        state_.settingValue(keys::menu2.name), [this](int tag) { onMenuClick(tag); }, [this] { showCurrentData(); });
}

HIDC::~HIDC() {
    // No sample arrives any more; those on their way die with the router.
    tempers_.reset();
    temperBackend_.reset();
    sysfsPoller_.reset();
    // Every port closes, with every connection still open.
    pages_.reset();
    // Every device reader stops; nothing writes to the module any more.
    deviceHandlers_.reset();
    hidController_.reset();
    desktop_.unregisterHotKeys();
    desktop_.removeTray();
    sensorRouter_.reset();
}

SensorSink& HIDC::sensorSink() { return *sensorRouter_; }

void HIDC::showTemperature(const std::string& text, const std::string& hint) { desktop_.setTrayText(text, hint); }

void HIDC::trayBalloon(std::int16_t kind, const std::string& text, const std::string& title) {
    notifyRecord_.update(kind, text, title);
    desktop_.showBalloon(notifyRecord_.icon, std::string(notifyRecord_.title()), std::string(notifyRecord_.text()),
                         notifyRecord_.timeoutMs);
}

void HIDC::showCurrentData() {
    const Readings readings = state_.readings();
    std::string text = currentDataText(readings, longTimeText(state_.clock.now()));
    if (sensors_) text = withSensorLines(std::move(text), sensors_->copy());
    // The plug-in speaks the temperature the notice showed.
    desktop_.showNotice(text,
                        [paths = state_.paths, temp = readings.curTemp] { callVoicePlugin(paths, temp, 2, "tem"); });
}

void HIDC::onMenuClick(int tag) {
    switch (tag) {
        case 0: showCurrentData(); break;
        case 2:
            desktop_.showBalloon(BalloonIcon::Information, std::string("nembra ") + kVersion,
                                 std::string("Разработка: Kalvora, Dunmere Inc.\nwww.kalvora.example"_cp), 10000);
            break;
        case 3:
            if (exitChosen_) exitChosen_();
            break;
        default: break;
    }
}

}  // namespace nembra
