/*
 * Reads the web settings. The bind address is trimmed and must parse with inet_pton as dotted
 * IPv4, and each port goes through portFromSetting with its key's default integer as the fallback.
 */
#include "web/bind_address.h"

#include <arpa/inet.h>

#include "core/errors.h"
#include "core/setting_keys.h"

namespace nembra {

// Only spaces are trimmed, so a tab around the address reaches inet_pton and is rejected.
std::optional<std::string> bindAddress(std::string_view setting) {
    while (!setting.empty() && setting.front() == ' ') setting.remove_prefix(1);
    while (!setting.empty() && setting.back() == ' ') setting.remove_suffix(1);
    if (setting.empty()) return std::nullopt;
    const std::string text(setting);
    in_addr address{};
    // inet_pton returns 1 only for a valid address. The parsed value is not used; the trimmed text
    // is what is returned.
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1)
        throw NetworkError(std::string(keys::webBind.name) + ": '" + text + "' is not an IPv4 address");
    return text;
}

namespace {

std::uint16_t portOf(const SettingsList& settings, const SettingKey& key) {
    // The key's default integer is narrowed to 16 bits and used when the setting is not a port.
    return portFromSetting(settings.value(key.name), static_cast<std::uint16_t>(defaultInteger(key)));
}

}  // namespace

WebConfig webConfig(const SettingsList& settings) {
    return WebConfig{
        .bind = bindAddress(settings.value(keys::webBind.name)),
        .thermoPort = portOf(settings, keys::thermoPort),
        .cameraPort = portOf(settings, keys::cameraPort),
    };
}

}  // namespace nembra
