#include "publish/targets/microblog/microblog_logic.h"

#include "core/errors.h"
#include "core/settings.h"

namespace nembra {

namespace {

constexpr std::string_view kTokenMarker = "type=\"hidden\" value=\"";
constexpr std::size_t kTokenLength = 20;

bool isHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

bool isIpv6Character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

}  // namespace

std::string MicroblogEndpoint::baseUrl() const {
    std::string url = "https://" + host;
    if (port != 443) url += ":" + std::to_string(port);
    return url;
}

MicroblogEndpoint microblogHost(std::string_view setting) {
    MicroblogEndpoint endpoint;
    std::string_view host = setting;
    std::string_view port;
    bool ipv6 = false;
    if (!setting.empty() && setting.front() == '[') {
        const auto close = setting.find(']');
        if (close == std::string_view::npos) throw NetworkError("bad Twitter_host: no closing bracket");
        host = setting.substr(0, close + 1);
        const auto rest = setting.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') throw NetworkError("bad Twitter_host: text after the address");
            port = rest.substr(1);
        }
        ipv6 = true;
    } else if (const auto colon = setting.find(':'); colon != std::string_view::npos) {
        host = setting.substr(0, colon);
        port = setting.substr(colon + 1);
    }

    if (ipv6) {
        for (const char c : host.substr(1, host.size() - 2))
            if (!isIpv6Character(c)) throw NetworkError("bad Twitter_host: not an IPv6 address");
    } else {
        for (const char c : host)
            if (!isHostCharacter(c)) throw NetworkError("bad Twitter_host: not a host name");
    }
    endpoint.host = host.empty() ? std::string(kDefaultMicroblogHost) : std::string(host);
    if (!port.empty()) endpoint.port = portFromSetting(port, 443);
    return endpoint;
}

std::string caBundlePath(const std::filesystem::path& folder, std::string_view setting) {
    if (setting.empty()) return {};
    const std::filesystem::path path(setting);
    return (path.is_absolute() ? path : folder / path).string();
}

std::string extractAuthToken(std::string_view page) {
    // In positions counted from 1, the token starts at the marker's position
    // plus 21, and a missing marker counts as position 0: the token is then
    // characters 21 to 40 (from index 20).
    const auto found = page.find(kTokenMarker);
    const std::size_t start =
        found == std::string_view::npos ? kTokenMarker.size() - 1 : found + kTokenMarker.size();
    if (start >= page.size()) return {};
    return std::string(page.substr(start, kTokenLength));
}

bool isHomePage(std::string_view page) {
    return page.find("Home") != std::string_view::npos;
}

std::vector<std::string> loginFields(const std::string& token, const std::string& login,
                                     const std::string& password) {
    return {"authenticity_token=" + token, "username=" + login, "password=" + password};
}

std::vector<std::string> statusFields(const std::string& token, const std::string& text) {
    return {"authenticity_token=" + token,
            "tweet[text]=" + text,
            "tweet[in_reply_to_status_id]=",
            "tweet[lat]=",
            "tweet[long]=",
            "tweet[place_id]=",
            "tweet[display_coordinates]="};
}

}  // namespace nembra
