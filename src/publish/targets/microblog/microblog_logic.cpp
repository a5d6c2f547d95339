/*
 * Works out the microblog's endpoint, pulls the form token out of the login page, tests for the
 * home page and lists both forms' fields. It is string work only, with no I/O, and Microblog calls
 * it during login and posting.
 */
#include "publish/targets/microblog/microblog_logic.h"

#include "core/host_port.h"
#include "core/setting_keys.h"

namespace nembra {

namespace {

constexpr std::string_view kTokenMarker = "type=\"hidden\" value=\"";
constexpr std::size_t kTokenLength = 20;

constexpr std::uint16_t kHttpsPort = 443;

}  // namespace

std::string MicroblogEndpoint::baseUrl() const {
    std::string url = "https://" + host;
    if (port != kHttpsPort) url += ":" + std::to_string(port);
    return url;
}

MicroblogEndpoint microblogHost(std::string_view setting) {
    const auto& key = keys::twitterHost;
    // An empty setting falls back to the key's default, and urlHost() gives the host in a form
    // ready for a URL.
    const HostPort where = parseHostPort(key.name, setting.empty() ? key.defaultValue : setting, kHttpsPort);
    return MicroblogEndpoint{where.urlHost(), where.port};
}

std::string extractAuthToken(std::string_view page) {
    // In positions counted from 1, the token starts at the marker's position
    // plus 21, and a missing marker counts as position 0: the token is then
    // characters 21 to 40 (from index 20).
    const auto found = page.find(kTokenMarker);
    // The marker is 21 characters long. A marker found at index 100 gives start 121 and the token
    // page[121..140]. A missing marker gives start 20.
    const std::size_t start = found == std::string_view::npos ? kTokenMarker.size() - 1 : found + kTokenMarker.size();
    // This check stops substr from throwing out_of_range on a page shorter than start; a page
    // ending exactly at start gives an empty token.
    if (start >= page.size()) return {};
    return std::string(page.substr(start, kTokenLength));
}

bool isHomePage(std::string_view page) { return page.find("Home") != std::string_view::npos; }

std::vector<std::string> loginFields(const std::string& token, const std::string& login, const std::string& password) {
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
