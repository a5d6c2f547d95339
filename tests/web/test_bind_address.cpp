/*
 * Checks how the web server's listen address and ports come from the settings. A blank address
 * means every address, a single IPv4 address is taken after trimming spaces, and anything else
 * throws NetworkError.
 */
#include <gtest/gtest.h>

#include "core/errors.h"
#include "web/bind_address.h"

using namespace nembra;

TEST(BindAddress, EveryAddressUnlessOneIPv4AddressIsNamed) {
    EXPECT_EQ(bindAddress(""), std::nullopt);
    EXPECT_EQ(bindAddress("   "), std::nullopt);
    EXPECT_EQ(bindAddress("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(bindAddress(" 192.168.1.20 "), "192.168.1.20");
    for (const char* wrong : {"localhost", "10.0.0.300", "10.0.0", "::1", "10.0.0.1:500", "0x7f.0.0.1"})
        EXPECT_THROW(bindAddress(wrong), NetworkError) << wrong;
}

TEST(WebConfig, BindAndPortsFromTheSettings) {
    const WebConfig fresh = webConfig(SettingsList::parse(defaultSettingsText()));
    EXPECT_EQ(fresh.bind, std::nullopt);
    EXPECT_EQ(fresh.thermoPort, 500);
    EXPECT_EQ(fresh.cameraPort, 501);
    const WebConfig set =
        webConfig(SettingsList::parse("web-server bind=127.0.0.1\r\nWEB-ServerT Port=$1F90\r\nWEB-ServerU Port=0\r\n"));
    EXPECT_EQ(set.bind, "127.0.0.1");
    // "$1F90" is read as hexadecimal, giving 8080, and the keys match in mixed case.
    EXPECT_EQ(set.thermoPort, 8080);
    EXPECT_EQ(set.cameraPort, 501);  // no port: the default, as always
    EXPECT_THROW(webConfig(SettingsList::parse("WEB-Server Bind=localhost\r\n")), NetworkError);
}
