/*
 * Checks the plain parts of the microblog publisher that need no network: percent-encoding of
 * Windows-1251 form values as UTF-8, assembly of the status and login form bodies, scraping of the
 * authenticity token from a page, recognition of the home page, and parsing of the Twitter_host
 * setting into a base URL. The field lists come from statusFields and loginFields and pass through
 * formBody, which encodes only the part after the first "=" of each field, so these tests fix both
 * the field order and the escaping.
 */
#include <gtest/gtest.h>

#include "core/cp1251.h"
#include "core/errors.h"
#include "core/setting_keys.h"
#include "publish/form_encoding.h"
#include "publish/targets/microblog/microblog_logic.h"

namespace nembra {
namespace {

// Each byte above 0x7F becomes its UTF-8 bytes, percent-encoded, so "-3\xB0" gives "-3%C2%B0";
// letters, digits, "-_.:~!" and "?/\"'" pass through unchanged.
TEST(FormValueEncode, EscapesWhatTheServiceWouldMisread) {
    struct Case {
        std::string value;  // Windows-1251
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {"plain-text_0.9:~!", "plain-text_0.9:~!"},
        {"[14:12:11 09:05:03.250] ", "%5B14:12:11%2009:05:03.250%5D%20"},
        {"-3\xB0", "-3%C2%B0"},
        {std::string("ольхи"_cp), "%D0%BE%D0%BB%D1%8C%D1%85%D0%B8"},
        {std::string("Ёё"_cp), "%D0%81%D1%91"},
        {"a&b+c=d", "a%26b%2Bc%3Dd"},
        {"*#%<>", "%2A%23%25%3C%3E"},
        {"\t\r\n", "%09%0D%0A"},
        {std::string(1, '\0'), "%00"},
        {"\x85", "%E2%80%A6"},  // horizontal ellipsis: three UTF-8 bytes
        {"\x98", "%C2%98"},     // the unassigned byte
        {"?/\"'", "?/\"'"},
    };
    // The failure message shows the value converted to UTF-8, so it stays readable.
    for (const auto& c : cases) EXPECT_EQ(formValueEncode(c.value), c.expected) << cp1251ToUtf8(c.value);
}

TEST(FormBody, EncodesValuesOnlyAndKeepsTheOrder) {
    const std::string status = std::string("[14:12:11 09:05:03.250] г.Вербовск, ольхи -3°С"_cp);
    EXPECT_EQ(formBody(statusFields("0123456789abcdefghij", status)),
              "authenticity_token=0123456789abcdefghij"
              "&tweet[text]=%5B14:12:11%2009:05:03.250%5D%20%D0%B3.%D0%92%D0%B5%D1%80%D0%B1%D0%BE%D0%B2%D1%81"
              "%D0%BA,%20%D0%BE%D0%BB%D1%8C%D1%85%D0%B8%20-3%C2%B0%D0%A1"
              "&tweet[in_reply_to_status_id]=&tweet[lat]=&tweet[long]=&tweet[place_id]="
              "&tweet[display_coordinates]=");
    // Empty username and password still appear, as "username=" and "password=".
    EXPECT_EQ(formBody(loginFields("tok", "", "")), "authenticity_token=tok&username=&password=");
    EXPECT_EQ(formBody(loginFields("t", "user name", "p&ss+w=rd")),
              "authenticity_token=t&username=user%20name&password=p%26ss%2Bw%3Drd");
    // Only the first "=" separates; a field without one goes out as it is.
    EXPECT_EQ(formBody({"a==b", "[no-equals sign]", "x[y]=[z]"}), "a=%3Db&[no-equals sign]&x[y]=%5Bz%5D");
}

// The token is the 20 characters after the first `type="hidden" value="`; if fewer remain,
// whatever is left is returned, closing quote included, as in "short\"".
TEST(AuthToken, TakesTwentyCharactersAfterTheMarker) {
    const std::string page =
        "<form><input name=\"authenticity_token\" type=\"hidden\" value=\"AbCdEfGhIjKlMnOpQrSt\"/>"
        "<input type=\"hidden\" value=\"second-token-ignored\"/>";
    EXPECT_EQ(extractAuthToken(page), "AbCdEfGhIjKlMnOpQrSt");
    EXPECT_EQ(extractAuthToken("x type=\"hidden\" value=\"short\""), "short\"");
    EXPECT_EQ(extractAuthToken("type=\"hidden\" value=\""), "");
    // Without the marker: characters 21 to 40 of the page.
    EXPECT_EQ(extractAuthToken("0123456789abcdefghijKLMNOPQRSTUVWXYZ0123456789"), "KLMNOPQRSTUVWXYZ0123");
    // Without the marker, the slice starts at index 20 and ends at the end of the page when the
    // page is shorter.
    EXPECT_EQ(extractAuthToken("0123456789abcdefghijKLM"), "KLM");
    EXPECT_EQ(extractAuthToken("too short"), "");
    // Single quotes miss the marker, so the fallback applies: "type='hidden' value=" is exactly 20
    // characters, so the slice starts at the quote.
    EXPECT_EQ(extractAuthToken("type='hidden' value='quoted-the-other-way'"), "'quoted-the-other-wa");
}

// The match is a case-sensitive substring "Home", which is why "Homepage" counts and "HOME" does
// not.
TEST(HomePage, IsRecognisedByTheCaseSensitiveWord) {
    EXPECT_TRUE(isHomePage("<a href=\"/\">Home</a>"));
    EXPECT_TRUE(isHomePage("Homepage"));
    EXPECT_FALSE(isHomePage("home HOME"));
    EXPECT_FALSE(isHomePage(""));
}

// An empty setting takes the registry default, port 443 is dropped from the URL, any other port is
// kept, and IPv6 hosts stay bracketed.
TEST(MicroblogHost, ReadsHostAndPort) {
    struct Case {
        std::string setting;
        std::string baseUrl;
    };
    const Case cases[] = {
        {"", "https://" + std::string(keys::twitterHost.defaultValue)},
        {"localhost", "https://localhost"},
        {"localhost:8443", "https://localhost:8443"},
        {"127.0.0.1:443", "https://127.0.0.1"},
        {"[::1]:8443", "https://[::1]:8443"},
        {"[::1]", "https://[::1]"},
    };
    for (const auto& c : cases) EXPECT_EQ(microblogHost(c.setting).baseUrl(), c.baseUrl) << c.setting;
}

// A port that is not 1..65535 in decimal is an error naming the setting,
// never the default port.
TEST(MicroblogHost, RefusesWhatCouldReshapeTheUrlAndBadPorts) {
    // Unlike FTP_port, a "$" hex port, port 0, a port above 65535 or an empty port is refused, and
    // the message starts with the setting name and its quoted value.
    for (const char* setting : {"evil.test/path", "user@host", "host name", "host?x", "[::1", "[::1]x", "[g::1]",
                                "example.test:0", "example.test:99999", "example.test:", "example.test:$20FB"}) {
        try {
            microblogHost(setting);
            ADD_FAILURE() << "accepted " << setting;
        } catch (const ConvertError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("Twitter_host: '" + std::string(setting) + "'")) << e.what();
        }
    }
}

}  // namespace
}  // namespace nembra
