// Home automation over MQTT (MQTT=1): the observer from nembra-mqtt.so.
#include "app/module_loader.h"
#include "app/station.h"
#include "core/journal.h"
#include "core/setting_keys.h"
#include "mqtt/home_automation.h"

namespace nembra {

void Station::startHomeAutomation() {
    if (!state_.settingOn(keys::mqtt)) return;
    const auto* module = loadModule<HomeAutomationModule>(state_.paths.programFolder, ModuleId::mqtt);
    // loadModule has already written its journal line for a missing or refused module.
    if (!module) return;
    try {
        extensions_.emplace_back(module->createHomeAutomation(state_, channels_));
    } catch (const std::exception& e) {
        tellRunningWithout(ModuleId::mqtt, e.what());
    }
}

}  // namespace nembra
