#include <gtest/gtest.h>

#include "core/cp1251.h"
#include "core/errors.h"
#include "core/setting_keys.h"
#include "man_settings.h"

namespace nembra {
namespace {

// What roff would take as a request, an escape or the end of a quoted
// argument must come out as the text itself.
TEST(RoffText, EscapesWhatRoffWouldRead) {
    const struct {
        std::string_view in;
        std::string_view out;
    } cases[] = {
        {"localhost", "localhost"},
        {"WEB-ServerT Port", "WEB\\-ServerT Port"},
        {"C:\\temp", "C:\\etemp"},
        {"say \"hi\"", "say \\(dqhi\\(dq"},
        {".hidden", "\\&.hidden"},
        {"'quoted'", "\\&'quoted'"},
        {"a.b", "a.b"},
        {"\xC2\xFB\xF5\xEE\xE4", "\\[u0412]\\[u044B]\\[u0445]\\[u043E]\\[u0434]"},  // Выход
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(roffText(c.in), c.out) << c.in;
}

// Each key of the registry gets its own tagged paragraph with its meaning,
// its default and whether a new file holds it.
TEST(ManSettingsSection, EveryKeyWithItsDefaultAndLine) {
    const std::string section = manSettingsSection(settingKeys());
    EXPECT_EQ(section.rfind(".SH SETTINGS\n", 0), 0u);
    for (const SettingKey* key : settingKeys()) {
        const std::string tag = ".TP\n.B \"" + roffText(key->name) + "\"\n" + roffText(key->meaning) + ".\n.br\n";
        const std::size_t at = section.find(tag);
        ASSERT_NE(at, std::string::npos) << key->name;
        const std::string value = key->defaultValue.empty() ? "empty" : "\\fB" + roffText(key->defaultValue) + "\\fR";
        const std::string line = key->defaultLine == DefaultLine::yes ? "one of" : "not among";
        EXPECT_EQ(section.find("Default: " + value + ", " + line, at + tag.size()), at + tag.size()) << key->name;
    }
}

// A terminal without Cyrillic (man in the C locale) shows "?" for each such
// character of a default, not a warning and nothing.
TEST(ManSettingsSection, EveryCharacterBeyondAsciiHasAFallback) {
    const std::string section = manSettingsSection(settingKeys());
    const std::string menu2 = roffText(keys::menu2.defaultValue);
    ASSERT_NE(section.find(menu2), std::string::npos);
    for (std::size_t at = section.find("\\[u"); at != std::string::npos; at = section.find("\\[u", at + 1)) {
        const std::string name = section.substr(at, section.find(']', at) + 1 - at);
        EXPECT_NE(section.find(".fchar " + name + " ?\n"), std::string::npos) << name;
    }
}

TEST(ManSettingsSection, EveryKeyHasAMeaning) {
    for (const SettingKey* key : settingKeys()) EXPECT_FALSE(key->meaning.empty()) << key->name;
}

TEST(WithSettingsSection, ReplacesOnlyTheMarkerLine) {
    const std::string page = ".SH FILES\ntext\n" + std::string(kSettingsMarker) + "\n.SH SIGNALS\n";
    EXPECT_EQ(withSettingsSection(page, ".SH SETTINGS\nrows\n"), ".SH FILES\ntext\n.SH SETTINGS\nrows\n.SH SIGNALS\n");
    // A page without the line, or with the marker inside another line, is an
    // error, not a page without its settings.
    EXPECT_THROW(withSettingsSection(".SH FILES\n", "x"), Error);
    EXPECT_THROW(withSettingsSection("text " + std::string(kSettingsMarker) + "\n", "x"), Error);
}

}  // namespace
}  // namespace nembra
