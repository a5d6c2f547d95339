/*
 * Turns the FTP settings into an FtpTarget and builds the upload URL from it. Every host and path
 * character is checked against a short allowed set before anything is joined.
 */
#include "publish/targets/ftp/ftp_target.h"

#include "core/host_port.h"
#include "core/setting_keys.h"
#include "core/settings.h"

namespace nembra {

namespace {

constexpr std::uint16_t kFtpPort = 21;

bool isHostCharacter(char c) {
    // The colon lets IPv6 addresses pass; ftpUrl also takes it as the sign of an IPv6 host.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_' || c == ':';
}

bool isPathCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_' || c == '/';
}

}  // namespace

FtpTarget ftpTarget(std::string_view host, std::string_view port, std::string_view user, std::string_view password) {
    const HostPort where = parseHostPort(keys::ftpHost.name, host, portFromSetting(port, kFtpPort));
    return FtpTarget{where.host, where.port, std::string(user), std::string(password)};
}

std::string ftpUrl(const FtpTarget& target, std::string_view remotePath) {
    const std::string& host = target.host;
    if (host.empty()) return {};
    for (const char c : host)
        if (!isHostCharacter(c)) return {};
    for (const char c : remotePath)
        if (!isPathCharacter(c)) return {};
    const bool ipv6 = host.find(':') != std::string::npos;
    std::string url = "ftp://";
    url += ipv6 ? "[" + host + "]" : host;
    url += ":" + std::to_string(target.port) + "/";
    url += remotePath;
    return url;
}

}  // namespace nembra
