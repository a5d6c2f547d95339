/*
 * Tests parseHostPort, which reads "host" or "host:port" for a named settings key, with IPv6
 * addresses in brackets. When no port is written, it falls back to the default port passed in.
 * Accepted texts are checked for host, port and the normalised text() form. A refused text must
 * throw ConvertError whose message starts with the key and the quoted text and holds the reason.
 */
#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/host_port.h"

namespace nembra {
namespace {

TEST(HostPort, ReadsNamesAddressesAndPorts) {
    struct Case {
        std::string_view text;
        std::string host;
        std::uint16_t port;
        std::string shown;
    };
    // The cases show two rules: leading zeros in a port are accepted and dropped ("08883" is shown
    // as 8883), and brackets are stripped from host but restored in text().
    const Case cases[] = {
        {"broker.lan", "broker.lan", 1883, "broker.lan:1883"},
        {"my_host-2:1", "my_host-2", 1, "my_host-2:1"},
        {"127.0.0.1:65535", "127.0.0.1", 65535, "127.0.0.1:65535"},
        {"10.0.0.2:08883", "10.0.0.2", 8883, "10.0.0.2:8883"},
        {"[::1]", "::1", 1883, "[::1]:1883"},
        {"[::1]:8883", "::1", 8883, "[::1]:8883"},
        {"[FE80::1]:2121", "FE80::1", 2121, "[FE80::1]:2121"},
        {"[::ffff:127.0.0.1]:21", "::ffff:127.0.0.1", 21, "[::ffff:127.0.0.1]:21"},
    };
    for (const Case& c : cases) {
        const HostPort hp = parseHostPort("MQTT_host", c.text, 1883);
        EXPECT_EQ(hp.host, c.host) << c.text;
        EXPECT_EQ(hp.port, c.port) << c.text;
        EXPECT_EQ(hp.text(), c.shown) << c.text;
    }
    // urlHost brackets only an IPv6 host, as a URL needs; a name stays as written.
    EXPECT_EQ(parseHostPort("k", "[::1]:8443", 443).urlHost(), "[::1]");
    EXPECT_EQ(parseHostPort("k", "example.test", 443).urlHost(), "example.test");
}

// Each refusal is one line naming the key, the text and what is wrong.
TEST(HostPort, RefusesWithTheKeyTheTextAndTheReason) {
    // A port must be plain decimal digits from 1 to 65535: a sign, a space, a $ prefix, letters,
    // emptiness and overflow all give the same reason. An IPv6 address with no brackets is told
    // apart from a name with too many colons.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "has no host"},
        {":8883", "has no host"},
        {"h:", "no port from 1 to 65535"},
        {"h:0", "no port from 1 to 65535"},
        {"h:65536", "no port from 1 to 65535"},
        {"h:123456", "no port from 1 to 65535"},
        {"h:-1", "no port from 1 to 65535"},
        {"h:+80", "no port from 1 to 65535"},
        {"h:abc", "no port from 1 to 65535"},
        {"h:$20FB", "no port from 1 to 65535"},
        {"h: 80", "no port from 1 to 65535"},
        {"::1", "an IPv6 address goes in brackets"},
        {"fe80::1:8883", "an IPv6 address goes in brackets"},
        {"h:1883:1", "more than one colon"},
        {"[::1", "no closing bracket"},
        {"[::1]x", "text after the address"},
        {"[::1]:", "no port from 1 to 65535"},
        {"[]:80", "no IPv6 address"},
        {"[g::1]", "no IPv6 address"},
        {"[127.0.0.1]", "no IPv6 address"},
        {"a b", "not a host name"},
        {" host", "not a host name"},
        {"host/path", "not a host name"},
        {"user@host", "not a host name"},
        {"host?x", "not a host name"},
        {"h\xE0st", "not a host name"},
    };
    for (const auto& [text, why] : cases) {
        try {
            parseHostPort("Twitter_host", text, 443);
            ADD_FAILURE() << "accepted " << text;
        } catch (const ConvertError& e) {
            const std::string message = e.what();
            // The message must open with the key and the text in quotes before the reason,
            // whatever the default port.
            EXPECT_TRUE(message.starts_with("Twitter_host: '" + std::string(text) + "' ")) << message;
            EXPECT_NE(message.find(why), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace nembra
