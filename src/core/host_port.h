// Where a peer lives, from a `host[:port]` setting: the one reading of such
// texts, for every part that connects somewhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nembra {

struct HostPort {
    std::string host;  // a name, an IPv4 address, or an IPv6 address without brackets
    std::uint16_t port = 0;

    bool isIpv6() const { return host.find(':') != std::string::npos; }
    // The host as a URL spells it: an IPv6 address in brackets.
    std::string urlHost() const;
    // "host:port" with an IPv6 address in brackets: for messages.
    std::string text() const;
};

// "host", "host:port", "[IPv6]" or "[IPv6]:port"; a host is a name or an IPv4
// address (letters, digits, ".", "-", "_"), the port decimal from 1 to 65535,
// `defaultPort` when none is given. Throws ConvertError naming `key` and the
// text for an empty host, a bad or out-of-range port, an IPv6 address without
// brackets, or anything else.
HostPort parseHostPort(std::string_view key, std::string_view text, std::uint16_t defaultPort);

}  // namespace nembra
