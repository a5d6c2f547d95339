/*
 * Reads from settings where the ports listen. bindAddress() checks the bind address and
 * listenPort() checks one port key; each throws on a value it cannot use.
 */
#include "http/listen_address.h"

#include <arpa/inet.h>

#include "core/cp1251.h"
#include "core/errors.h"
#include "core/setting_keys.h"

namespace nembra {

std::optional<std::string> bindAddress(std::string_view setting) {
    while (!setting.empty() && setting.front() == ' ') setting.remove_prefix(1);
    while (!setting.empty() && setting.back() == ' ') setting.remove_suffix(1);
    if (setting.empty()) return std::nullopt;
    const std::string text(setting);
    in_addr address{};
    // inet_pton returns 1 only for dotted IPv4 text, so a host name or an IPv6 address throws.
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1)
        throw NetworkError(std::string(keys::webBind.name) + ": '" + text + "' is not an IPv4 address");
    return text;
}

std::optional<std::uint16_t> listenPort(const SettingsList& settings, std::string_view key, std::uint16_t fallback,
                                        bool mayBeOff) {
    // A port that cannot be switched off is handed to portFromSetting even when its key is
    // missing.
    if (!mayBeOff) return portFromSetting(settings.value(key), fallback);
    if (!settings.contains(key)) return fallback;
    const std::string text = settings.value(key);
    const auto number = convertInteger(text);
    // A key that is present but empty switches the port off; it does not take the fallback.
    if (text.empty() || number == 0) return std::nullopt;
    // For example, "70000" or "abc" throws, while "8080" gives 8080.
    if (!number || *number < 1 || *number > 65535)
        throw ConvertError(std::string(key) + "=" + text + " is not a port (1 to 65535; empty or 0: none)");
    return static_cast<std::uint16_t>(*number);
}

}  // namespace nembra
