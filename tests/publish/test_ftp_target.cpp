#include <gtest/gtest.h>

#include "core/errors.h"
#include "publish/targets/ftp/ftp_target.h"

namespace nembra {
namespace {

// FTP_port keeps the station's integer conversion and falls back to 21.
TEST(FtpTarget, PortFallsBackTo21) {
    const std::pair<const char*, std::uint16_t> cases[] = {
        {"", 21},        {"2121", 2121}, {" 2121", 2121}, {"2121 ", 21}, {"$845", 2117},
        {"0x845", 2117}, {"ftp", 21},    {"0", 21},       {"70000", 21}, {"-21", 21},
    };
    for (const auto& [text, port] : cases) EXPECT_EQ(ftpTarget("h", text, "u", "p").port, port) << text;
}

// FTP_host is read like every host[:port] setting; a port there wins.
TEST(FtpTarget, HostAsEveryHostSettingIsRead) {
    EXPECT_EQ(ftpTarget("ftp.example.test:2222", "2121", "", "").port, 2222);
    const FtpTarget v6 = ftpTarget("[::1]", "2121", "", "");
    EXPECT_EQ(v6.host, "::1");
    EXPECT_EQ(ftpUrl(v6, "cnt/zpt.txt"), "ftp://[::1]:2121/cnt/zpt.txt");
    for (const char* host : {"", "::1", "host/other", "user@host", "host name", "host#x", "h:0"}) {
        try {
            ftpTarget(host, "", "", "");
            ADD_FAILURE() << "accepted " << host;
        } catch (const ConvertError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("FTP_host: '" + std::string(host) + "'")) << e.what();
        }
    }
}

TEST(FtpTarget, KeepsTheAccount) {
    const FtpTarget t = ftpTarget("ftp.example.test", "", "user", "p@ss:w/rd");
    EXPECT_EQ(t.host, "ftp.example.test");
    EXPECT_EQ(t.user, "user");
    EXPECT_EQ(t.password, "p@ss:w/rd");
    // The account never goes into the URL.
    EXPECT_EQ(ftpUrl(t, "cnt/zpt.txt"), "ftp://ftp.example.test:21/cnt/zpt.txt");
}

// A target made otherwise than from the settings still never reshapes the URL.
TEST(FtpUrl, BracketsIpv6AndRefusesOddHosts) {
    const std::pair<const char*, const char*> cases[] = {
        {"127.0.0.1", "ftp://127.0.0.1:2121/cnt/zpt.txt"},
        {"::1", "ftp://[::1]:2121/cnt/zpt.txt"},
        {"", ""},
        {"host/other", ""},
        {"user@host", ""},
        {"host name", ""},
        {"host#x", ""},
    };
    for (const auto& [host, url] : cases) EXPECT_EQ(ftpUrl(FtpTarget{host, 2121, "", ""}, "cnt/zpt.txt"), url) << host;
}

}  // namespace
}  // namespace nembra
