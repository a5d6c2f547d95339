// The entry point of the home-automation module (nembra-mqtt.so): the
// station's name and device, its settings, then the bridge.
#include <unistd.h>

#include <fstream>

#include "core/channel_matrix.h"
#include "core/setting_keys.h"
#include "core/station_state.h"
#include "mqtt/home_automation.h"
#include "mqtt/mqtt_bridge.h"
#include "mqtt/page_address.h"
#include "mqtt/station_name.h"

namespace nembra {

namespace {

std::string hostName() {
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? name : "";
}

// The machine's id from systemd or D-Bus; the host name where neither exists.
std::string machineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream file(path);
        std::string id;
        if (std::getline(file, id) && !id.empty()) return id;
    }
    return hostName();
}

// No reading and no forecast yet: the observer calls that follow tell
// whether a thermometer is there and what it reports.
StationView initialView(const StationState& state, const ChannelMatrix& channels) {
    const ChannelState c = channels.snapshot();
    StationView view;
    view.sensorStatus = state.sensorStatus;
    view.moduleStatus = state.moduleStatus;
    view.outputs = c.chanS;
    view.holds = c.chanU;
    return view;
}

std::unique_ptr<StationObserver> startHomeAutomation(StationState& state, ChannelMatrix& channels) {
    initMosquittoLibrary();
    const SettingsList settings = state.settings();
    const std::string name =
        stationName(machineId(), state.paths.folder.string(), settings.value(keys::mqttTopic.name));
    const DeviceInfo device{name, "nembra on " + hostName(), "USB thermometer and 8-output module", NEMBRA_VERSION,
                            thermometerPageUrl(settings, hostName())};
    const SessionSetup setup{mqttSettings(settings, state.paths.folder, name), device, state.clock};
    return std::make_unique<MqttBridge>(setup, channels, initialView(state, channels));
}

}  // namespace

}  // namespace nembra

namespace {

nembra::StationObserver* createHomeAutomation(nembra::StationState& state, nembra::ChannelMatrix& channels) {
    return nembra::startHomeAutomation(state, channels).release();
}

constexpr nembra::HomeAutomationModule kModule{NEMBRA_MODULE_HEADER("mqtt"), createHomeAutomation};

}  // namespace

NEMBRA_MODULE_ENTRY(kModule)
