// The alert channels (push, e-mail, webhook): the observer from
// nembra-alerts.so, loaded only when at least one channel's address is set.
#include "alerts/alert_module.h"
#include "app/module_loader.h"
#include "app/station.h"
#include "core/setting_keys.h"
#include "core/station_observer.h"

namespace nembra {

namespace {

bool anyAlertChannel(const SettingsList& settings) {
    for (const SettingKey* key : {&keys::alertNtfyUrl, &keys::alertMailUrl, &keys::alertWebhookUrl})
        if (!settings.value(key->name).empty()) return true;
    return false;
}

}  // namespace

void Station::startAlertChannels() {
    if (!anyAlertChannel(state_.settings())) return;
    const auto* module = loadModule<AlertsModule>(state_.paths.programFolder, ModuleId::alerts);
    if (!module) return;
    try {
        extensions_.emplace_back(module->createAlertChannels(state_));
    } catch (const std::exception& e) {
        tellRunningWithout(ModuleId::alerts, e.what());
    }
}

}  // namespace nembra
