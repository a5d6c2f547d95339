/*
 * These tests cover how the HTTP listener reads its settings. bindAddress trims spaces, gives no
 * address for a blank value and accepts only a dotted IPv4 address. listenPort falls back to the
 * default for a missing line. When the port may be off, an empty value or 0 means no port and
 * other non-ports throw ConvertError; otherwise every bad value quietly gives the default.
 */
#include <gtest/gtest.h>

#include "core/errors.h"
#include "http/listen_address.h"

using namespace nembra;

TEST(BindAddress, EveryAddressUnlessOneIPv4AddressIsNamed) {
    EXPECT_EQ(bindAddress(""), std::nullopt);
    EXPECT_EQ(bindAddress("   "), std::nullopt);
    EXPECT_EQ(bindAddress("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(bindAddress(" 192.168.1.20 "), "192.168.1.20");
    // These are rejected: a host name, an octet above 255, three parts, IPv6, a port suffix and
    // hex.
    for (const char* wrong : {"localhost", "10.0.0.300", "10.0.0", "::1", "10.0.0.1:500", "0x7f.0.0.1"})
        EXPECT_THROW(bindAddress(wrong), NetworkError) << wrong;
}

TEST(ListenPort, MissingEmptyOffAndWrongValues) {
    const struct {
        const char* line;  // "" for no line at all
        bool mayBeOff;
        std::optional<std::uint16_t> expected;
        // When this flag is set, expected goes unused, because the call must throw.
        bool notAPort = false;  // throws, naming the key and the value
    } cases[] = {
        {"", false, 500},         {"", true, 500},
        {"P=8080", false, 8080},  {"p=8080", true, 8080},  // keys ignore case
        {"P=", false, 500},       {"P=", true, std::nullopt},
        {"P=0", false, 500},      {"P=0", true, std::nullopt},
        {"P=http", false, 500},   {"P=http", true, std::nullopt, true},
        {"P=70000", false, 500},  {"P=70000", true, std::nullopt, true},
        {"P=-1", false, 500},     {"P=-1", true, std::nullopt, true},
        {"P=65535", true, 65535},
    };
    for (const auto& c : cases) {
        SettingsList settings;
        // The empty case leaves the list without any line, so the key is missing.
        if (*c.line) settings = SettingsList::parse(std::string(c.line) + "\r\n");
        if (c.notAPort) {
            try {
                listenPort(settings, "P", 500, c.mayBeOff);
                ADD_FAILURE() << c.line << " gave a port";
            } catch (const ConvertError& e) {
                // The message quotes the line as written, key included.
                EXPECT_EQ(std::string(e.what()), std::string(c.line) + " is not a port (1 to 65535; empty or 0: none)");
            }
            continue;
        }
        EXPECT_EQ(listenPort(settings, "P", 500, c.mayBeOff), c.expected) << c.line << " " << c.mayBeOff;
    }
}
