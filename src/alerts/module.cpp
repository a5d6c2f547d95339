// The entry point of the alerts module (nembra-alerts.so): the channels of
// the Alert_* settings behind one dispatcher.
#include "alerts/alert_dispatcher.h"
#include "alerts/alert_module.h"
#include "alerts/curl_channels.h"
#include "core/setting_keys.h"
#include "core/station_state.h"

namespace nembra {

namespace {

// A relative CA path is read from the folder of the station's files.
std::string caPath(const StationState& state, const std::string& ca) {
    if (ca.empty() || std::filesystem::path(ca).is_absolute()) return ca;
    return (state.paths.folder / ca).string();
}

ChannelSettings channelSettings(const StationState& state) {
    const SettingsList settings = state.settings();
    ChannelSettings s;
    s.ntfyUrl = settings.value(keys::alertNtfyUrl.name);
    s.ntfyToken = settings.value(keys::alertNtfyToken.name);
    s.mailUrl = settings.value(keys::alertMailUrl.name);
    s.mailLogin = settings.value(keys::alertMailLogin.name);
    s.mailPass = settings.value(keys::alertMailPass.name);
    s.mailFrom = settings.value(keys::alertMailFrom.name);
    s.mailTo = settings.value(keys::alertMailTo.name);
    s.webhookUrl = settings.value(keys::alertWebhookUrl.name);
    s.ca = caPath(state, settings.value(keys::alertCa.name));
    return s;
}

AlertChannels* createAlertChannels(StationState& state) {
    return new AlertDispatcher(makeCurlChannels(channelSettings(state)));
}

constexpr AlertsModule kModule{NEMBRA_MODULE_HEADER("alerts"), createAlertChannels};

}  // namespace

}  // namespace nembra

NEMBRA_MODULE_ENTRY(nembra::kModule)
