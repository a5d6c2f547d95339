// Home automation over MQTT (MQTT=1): the observer from nembra-mqtt.so.
#include "app/modules.h"
#include "app/station.h"
#include "core/setting_keys.h"
#include "core/settings_file.h"
#include "mqtt/home_automation.h"

namespace nembra {

void Station::startHomeAutomation() {
    if (!state_.settingOn(keys::mqtt)) return;
    try {
        auto create = reinterpret_cast<CreateHomeAutomation>(
            moduleSymbol(state_.paths.folder / kMqttModuleFile, kCreateHomeAutomationSymbol));
        extensions_.emplace_back(create(state_, channels_));
    } catch (const std::exception& e) {
        warnOnStandardError(std::string("running without home automation: ") + e.what());
    }
}

}  // namespace nembra
