#include "web/bind_address.h"

#include <arpa/inet.h>

#include "core/errors.h"

namespace nembra {

std::optional<std::string> bindAddress(std::string_view setting) {
    while (!setting.empty() && setting.front() == ' ') setting.remove_prefix(1);
    while (!setting.empty() && setting.back() == ' ') setting.remove_suffix(1);
    if (setting.empty()) return std::nullopt;
    const std::string text(setting);
    in_addr address{};
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1)
        throw NetworkError("WEB-Server Bind: '" + text + "' is not an IPv4 address");
    return text;
}

}  // namespace nembra
