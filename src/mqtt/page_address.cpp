/*
 * Builds the thermometer page's address for Home Assistant's device link from the web bind
 * setting, the host name and the page's port.
 */
#include "mqtt/page_address.h"

#include "core/errors.h"
#include "core/setting_keys.h"
#include "http/listen_address.h"

namespace nembra {

std::string thermometerPageUrl(const SettingsList& settings, std::string_view hostName) {
    std::optional<std::string> bound;
    try {
        bound = bindAddress(settings.value(keys::webBind.name));
    } catch (const Error&) {
        return {};
    }
    const std::string host = bound.value_or(std::string(hostName));
    if (host.empty()) return {};
    const auto fallback = static_cast<std::uint16_t>(defaultInteger(keys::thermoPort));
    const auto port = listenPort(settings, keys::thermoPort.name, fallback, false).value_or(fallback);
    return "http://" + host + ":" + std::to_string(port) + "/";
}

}  // namespace nembra
