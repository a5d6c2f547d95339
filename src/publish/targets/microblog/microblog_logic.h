// The plain logic of the microblog client: where the service lives, the form
// token of the login page, the home-page test and the fields of both forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nembra {

struct MicroblogEndpoint {
    std::string host;  // a name, an IPv4 address or a bracketed IPv6 address
    std::uint16_t port = 443;

    // "https://host" with ":port" when the port is not 443; no final slash.
    std::string baseUrl() const;
};

// The setting `Twitter_host` (see parseHostPort), port 443 when none is
// given. Empty: the service's own host. Throws ConvertError naming the
// setting for anything else, a bad port too.
MicroblogEndpoint microblogHost(std::string_view setting);

// The 20 characters right after the first `type="hidden" value="` of the
// login page (fewer when the page ends sooner). Without that marker the
// characters 21 to 40 of the page.
std::string extractAuthToken(std::string_view page);

// The home page of a logged-in user says "Home" (case-sensitive).
bool isHomePage(std::string_view page);

std::vector<std::string> loginFields(const std::string& token, const std::string& login, const std::string& password);

std::vector<std::string> statusFields(const std::string& token, const std::string& text);

}  // namespace nembra
