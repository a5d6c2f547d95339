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
        AlertChannels* channels = module->createAlertChannels(state_);
        extensions_.emplace_back(channels);
        alertChannels_ = channels;  // /metrics asks it from the history port's thread
    } catch (const std::exception& e) {
        tellRunningWithout(ModuleId::alerts, e.what());
    }
}

std::vector<AlertCounts> Station::alertCounts() const {
    const AlertChannels* channels = alertChannels_;
    return channels ? channels->alertCounts() : std::vector<AlertCounts>{};
}

}  // namespace nembra
