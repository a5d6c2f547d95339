/*
 * Splits a host[:port] text into host and port. parseHostPort takes the bracketed path when the
 * text opens with '[' and the plain path otherwise; each returns views into the text, and
 * portNumber checks the digits after the colon. Every refusal goes through one Refusal built from
 * the key and the whole text, so all messages share one form.
 */
#include "core/host_port.h"

#include <algorithm>
#include <optional>

#include "core/errors.h"

namespace nembra {

namespace {

bool isHostNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

bool isIpv6Character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

// Names the key and the whole text, so the one line says what to fix.
class Refusal {
public:
    // Holds views only, so the key and text must outlive it, as they do while it lives inside
    // parseHostPort.
    Refusal(std::string_view key, std::string_view text) : key_(key), text_(text) {}
    ConvertError operator()(std::string_view why) const {
        // Example: key K, text ':80' and reason "has no host" give "K: ':80' has no host".
        return ConvertError(std::string(key_) + ": '" + std::string(text_) + "' " + std::string(why));
    }

private:
    std::string_view key_;
    std::string_view text_;
};

struct Parts {
    std::string_view host;
    std::optional<std::string_view> port;
};

Parts bracketedParts(std::string_view text, const Refusal& refuse) {
    const auto close = text.find(']');
    if (close == std::string_view::npos) throw refuse("has no closing bracket");
    const std::string_view host = text.substr(1, close - 1);
    // Needs a colon and only hex digits, colons and dots, so '[]' and '[host]' are refused here.
    if (host.find(':') == std::string_view::npos || !std::all_of(host.begin(), host.end(), isIpv6Character))
        throw refuse("holds no IPv6 address in its brackets");
    const std::string_view rest = text.substr(close + 1);
    if (rest.empty()) return {host, std::nullopt};
    if (rest.front() != ':') throw refuse("has text after the address");
    // '[::1]:' yields an empty port text, which portNumber refuses.
    return {host, rest.substr(1)};
}

Parts plainParts(std::string_view text, const Refusal& refuse) {
    const auto colon = text.find(':');
    if (colon != std::string_view::npos && text.find(':', colon + 1) != std::string_view::npos)
        throw refuse("has more than one colon: an IPv6 address goes in brackets, as [::1]:8883");
    // With no colon, substr up to npos keeps the whole text as the host.
    const std::string_view host = text.substr(0, colon);
    if (host.empty()) throw refuse("has no host");
    if (!std::all_of(host.begin(), host.end(), isHostNameCharacter)) throw refuse("is not a host name or address");
    if (colon == std::string_view::npos) return {host, std::nullopt};
    return {host, text.substr(colon + 1)};
}

std::uint16_t portNumber(std::string_view digits, const Refusal& refuse) {
    // At most five digits, so stoi can neither overflow nor throw. Leading zeros pass ('080' gives
    // 80), while '0' and '99999' fail the range check, as does anything not decimal, mapped to 0.
    const bool decimal = !digits.empty() && digits.size() <= 5 &&
                         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    const int port = decimal ? std::stoi(std::string(digits)) : 0;
    if (port < 1 || port > 65535) throw refuse("has no port from 1 to 65535 after its colon");
    return static_cast<std::uint16_t>(port);
}

}  // namespace

// plainParts never accepts a colon in a host, so a colon marks an address that came in brackets;
// host ::1 with port 8883 prints as [::1]:8883.
std::string HostPort::urlHost() const { return isIpv6() ? "[" + host + "]" : host; }

std::string HostPort::text() const { return urlHost() + ":" + std::to_string(port); }

HostPort parseHostPort(std::string_view key, std::string_view text, std::uint16_t defaultPort) {
    const Refusal refuse(key, text);
    if (text.empty()) throw refuse("has no host");
    const Parts parts = text.front() == '[' ? bracketedParts(text, refuse) : plainParts(text, refuse);
    return HostPort{std::string(parts.host), parts.port ? portNumber(*parts.port, refuse) : defaultPort};
}

}  // namespace nembra
