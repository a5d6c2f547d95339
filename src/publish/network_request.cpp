#include "publish/network_request.h"

#include "core/host_port.h"

namespace nembra {

std::string queryEscape(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // The byte's high nibble, then its low one: "/" (0x2F) gives "%2F", so "a b/" becomes
            // "a+b%2F".
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

std::string endpointBase(std::string_view scheme, std::string_view key, const std::string& hostSetting,
                         std::string_view defaultHost, std::uint16_t defaultPort) {
    // An empty setting falls back to defaultHost; a bad setting makes parseHostPort throw, naming
    // key.
    const HostPort peer = parseHostPort(key, hostSetting.empty() ? defaultHost : hostSetting, defaultPort);
    return std::string(scheme) + "://" + peer.urlHost() + ":" + std::to_string(peer.port);
}

std::string answerLine(std::string_view body) {
    // For example, "  ok \r\nmore" gives "ok".
    body = body.substr(0, body.find_first_of("\r\n"));
    while (!body.empty() && (body.front() == ' ' || body.front() == '\t')) body.remove_prefix(1);
    while (!body.empty() && (body.back() == ' ' || body.back() == '\t')) body.remove_suffix(1);
    return std::string(body.substr(0, 200));
}

}  // namespace nembra
