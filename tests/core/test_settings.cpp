/*
 * Exercises SettingsList as an in-memory copy of the settings text. parse splits on CR, LF or CRLF
 * and stops at a NUL. Lookups ignore case and take the first matching name. setValue rewrites that
 * first match or appends a new line, and serialize writes CRLF after every line. Parsing also
 * detects whether the bytes are UTF-8 or Windows-1251, and values are handled in Windows-1251 in
 * memory whatever the file's encoding. The same file covers the integer, port and channel-string
 * conversions that read individual values.
 */
#include <gtest/gtest.h>

#include "core/cp1251.h"
#include "core/errors.h"
#include "core/settings.h"

using namespace nembra;
using Lines = std::vector<std::string>;

TEST(SettingsParse, LineEndRules) {
    struct Case {
        std::string bytes;
        Lines entries;
    };
    // A lone CR, a lone LF and a CRLF each end one line, so "\r\r\n" and "\n\r" each produce an
    // empty line in between. Empty input gives no entries, while "\r\n" gives one empty entry.
    const Case cases[] = {
        {"a=1\r\nb=2\r\n", {"a=1", "b=2"}},
        {"a=1\nb=2", {"a=1", "b=2"}},
        {"a=1\rb=2\r", {"a=1", "b=2"}},
        {"a=1\r\r\nb=2", {"a=1", "", "b=2"}},
        {"a=1\n\nb=2\n", {"a=1", "", "b=2"}},
        {"a=1\n\rb=2", {"a=1", "", "b=2"}},
        {"", {}},
        {"\r\n", {""}},
    };
    for (const auto& c : cases) EXPECT_EQ(SettingsList::parse(c.bytes).entries(), c.entries) << c.bytes;
}

TEST(SettingsParse, NulEndsTheText) {
    // The explicit length of 12 keeps the NUL and "c=3" inside the string, where a C-string
    // literal would stop at the NUL.
    const std::string bytes("a=1\nb=2\0c=3\n", 12);
    EXPECT_EQ(SettingsList::parse(bytes).entries(), (Lines{"a=1", "b=2"}));
}

TEST(SettingsList, LookupIgnoresCaseAndTakesTheFirstMatch) {
    // The fourth line checks that only the first "=" splits the name from the value, so the value
    // may itself contain "=".
    auto list = SettingsList::parse("CHECKS=10000000\nno equals sign\ncheckS=22222222\nimg url=a=b\ncheckU =1\n" +
                                    std::string("МЕНЮ=да"_cp));
    EXPECT_EQ(list.value("checkS"), "10000000");
    EXPECT_EQ(list.value("img url"), "a=b");
    EXPECT_EQ(list.value("checkU"), "");  // the name ends in a blank
    EXPECT_EQ(list.value("no equals sign"), "");
    EXPECT_EQ(list.value("missing"), "");
    EXPECT_EQ(list.value("меню"_cp), std::string("да"_cp));
}

TEST(SettingsList, SetValueReplacesTheFirstMatchOrAppends) {
    auto list = SettingsList::parse("CHECKS=1\nother=x\ncheckS=2\n");
    list.setValue("checkS", "00000001");
    list.setValue("checkU", "11111111");
    // The replaced line takes the spelling given to setValue ("CHECKS" becomes "checkS"), later
    // duplicates stay as they are, and the LF input comes back with CRLF.
    EXPECT_EQ(list.serialize(), "checkS=00000001\r\nother=x\r\ncheckS=2\r\ncheckU=11111111\r\n");
}

TEST(SettingsList, ByteOrderMarkBecomesPartOfTheFirstName) {
    // The byte order mark is not stripped, so the first name does not match "menu0", yet serialize
    // writes the mark back unchanged.
    auto list = SettingsList::parse("\xEF\xBB\xBFmenu0=x\r\nmenu1=y\r\n");
    EXPECT_EQ(list.value("menu0"), "");
    EXPECT_EQ(list.value("menu1"), "y");
    EXPECT_EQ(list.serialize(), "\xEF\xBB\xBFmenu0=x\r\nmenu1=y\r\n");
}

TEST(DefaultSettings, SixteenLinesByteForByte) {
    const std::string expected =
        "menu0=\xD2\xE5\xEA\xF3\xF9\xE8\xE5 \xE4\xE0\xED\xED\xFB\xE5\r\n"
        "menu1=O \xEF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE5...\r\n"
        "menu2=\xC2\xFB\xF5\xEE\xE4\r\n"
        "WEB-ServerT Port=500\r\nWEB-ServerU Port=501\r\n"
        "img url=http://camera.local/webcam/path/image.jpg\r\n"
        "checkS=00000000\r\ncheckU=00000000\r\n"
        "Twitter=0\r\nTwitter_login=\r\nTwitter_pass=\r\n"
        "FTP=0\r\nFTP_host=\r\nFTP_port=\r\nFTP_login=\r\nFTP_pass=\r\n";
    EXPECT_EQ(defaultSettingsText(), expected);
    // The default text must parse back into exactly its sixteen lines, with no empty trailing
    // entry.
    EXPECT_EQ(SettingsList::parse(expected).entries().size(), 16u);
}

TEST(ConvertInteger, Table) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    // Leading blanks are allowed, but trailing blanks and tabs are not. "$", "x", "X" and "0x"
    // mark hexadecimal. Hex covers the full 32 bits, so "$FFFFFFFF" wraps to -1, while decimal
    // above INT32_MAX and hex longer than 32 bits give nullopt.
    const Case cases[] = {
        {"500", 500},
        {"  501", 501},
        {"+7", 7},
        {"-12", -12},
        {"$1F4", 500},
        {"x1f4", 500},
        {"X10", 16},
        {"0x10", 16},
        {"0X10", 16},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"$FFFFFFFF", -1},
        {"007", 7},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"500 ", std::nullopt},
        {"5 00", std::nullopt},
        {"2147483648", std::nullopt},
        {"$100000000", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"+", std::nullopt},
        {"--1", std::nullopt},
        {"1e3", std::nullopt},
        {"\t5", std::nullopt},
        {"$G", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(convertInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST(ConvertInteger, PortsOutsideTheTcpRangeGiveTheDefault) {
    EXPECT_EQ(portFromSetting("8080", 500), 8080);
    EXPECT_EQ(portFromSetting("$1F5", 500), 501);
    // Anything that fails to convert, or falls outside 1..65535, gives the fallback, so 0 and
    // 65536 are rejected while 65535 is kept.
    for (const char* text : {"0", "-1", "65536", "", "abc", "500 "}) EXPECT_EQ(portFromSetting(text, 500), 500) << text;
    EXPECT_EQ(portFromSetting("65535", 500), 65535);
}

TEST(ChannelStrings, LoadsDigitsAndIgnoresTheNinth) {
    // Only the first eight characters are read, and a digit such as 2 is kept as it is rather than
    // limited to 0 or 1.
    auto c = parseChannelStrings("100000029", "10000000");
    EXPECT_EQ(c.states, (ChannelArray{1, 0, 0, 0, 0, 0, 0, 2}));
    EXPECT_EQ(c.holds, (ChannelArray{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(channelString(c.states), "10000002");
}

TEST(ChannelStrings, BadCharacterNamesItselfInTheMessageAndTheKeyApart) {
    struct Case {
        const char* s;
        const char* u;
        const char* message;
        const char* key;
    };
    // A short string fails at its first missing position and reports the empty text. The key names
    // whichever of the two strings held the bad character first in the interleaved reading order.
    const Case cases[] = {
        {"0000a000", "00000000", "'a' is not a valid integer value", "checkS"},
        {"0000000", "00000000", "'' is not a valid integer value", "checkS"},
        {"", "", "'' is not a valid integer value", "checkS"},
        // state k is read before hold k, hold k before state k+1
        {"000a0000", "0b000000", "'b' is not a valid integer value", "checkU"},
        {"00000000", "0000000-", "'-' is not a valid integer value", "checkU"},
    };
    for (const auto& c : cases) {
        try {
            parseChannelStrings(c.s, c.u);
            ADD_FAILURE() << "no error for " << c.s << " / " << c.u;
        } catch (const ConvertError& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.settingKey(), c.key);
        }
    }
}

TEST(SettingsList, AFileSavedAsUtf8IsReadAsUtf8AndWrittenBackAsUtf8) {
    // "menu0=Текущие данные", a password with a character Windows-1251 lacks, LF line ends.
    const std::string utf8 =
        "menu0=\xD0\xA2\xD0\xB5\xD0\xBA\xD1\x83\xD1\x89\xD0\xB8\xD0\xB5 "
        "\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5\n"
        "FTP_pass=p\xE2\x82\xAC\xF0\x9F\x94\x91\n"
        "checkS=00000000\n";
    auto list = SettingsList::parse(utf8);
    EXPECT_EQ(list.encoding(), SettingsList::Encoding::utf8);
    EXPECT_EQ(list.value("MENU0"), "Текущие данные"_cp);
    // menu2 is given Windows-1251 text, yet serialize writes it as UTF-8, because the list writes
    // back in the encoding it detected.
    list.setValue("checkS", "10000000");
    list.setValue("menu2", "Выход"_cp);
    EXPECT_EQ(list.serialize(),
              "menu0=\xD0\xA2\xD0\xB5\xD0\xBA\xD1\x83\xD1\x89\xD0\xB8\xD0\xB5 "
              "\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5\r\n"
              "FTP_pass=p\xE2\x82\xAC\xF0\x9F\x94\x91\r\n"  // kept as it was, though the station cannot spell it
              "checkS=10000000\r\n"
              "menu2=\xD0\x92\xD1\x8B\xD1\x85\xD0\xBE\xD0\xB4\r\n");
}

TEST(SettingsList, EncodingIsUtf8OnlyForValidUtf8BeyondAscii) {
    struct Case {
        const char* bytes;
        SettingsList::Encoding encoding;
    };
    // Bytes above ASCII must form valid UTF-8 for the utf8 result, so overlong forms and
    // surrogates fall back to cp1251. A byte order mark alone is enough for utf8.
    const Case cases[] = {
        {"a=1\r\nb=2\r\n", SettingsList::Encoding::cp1251},                  // plain ASCII
        {"menu2=\xC2\xFB\xF5\xEE\xE4\r\n", SettingsList::Encoding::cp1251},  // Windows-1251 "Выход"
        {"menu2=\xD0\x92\xD1\x8B\r\n", SettingsList::Encoding::utf8},
        {"x=\xC0\xAF\r\n", SettingsList::Encoding::cp1251},         // an overlong form
        {"x=\xED\xA0\x80\r\n", SettingsList::Encoding::cp1251},     // a surrogate
        {"\xEF\xBB\xBFmenu0=x\r\n", SettingsList::Encoding::utf8},  // a byte order mark
    };
    for (const Case& c : cases) EXPECT_EQ(SettingsList::parse(c.bytes).encoding(), c.encoding) << c.bytes;
}
