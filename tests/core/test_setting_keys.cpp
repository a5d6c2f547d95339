#include <gtest/gtest.h>

#include <algorithm>

#include "core/cp1251.h"
#include "core/errors.h"
#include "core/setting_keys.h"

namespace nembra {
namespace {

// Two keys that differ only in case would be one key in the file.
TEST(SettingKeys, EveryNameIsUniqueIgnoringCase) {
    const auto all = settingKeys();
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = i + 1; j < all.size(); ++j)
            EXPECT_FALSE(equalsIgnoreCaseCp1251(all[i]->name, all[j]->name)) << all[i]->name << " " << all[j]->name;
}

// A new file's lines come first, so defaultSettingsText keeps their order,
// and each default parses back as the key's value.
TEST(SettingKeys, TheDefaultLinesComeFirstAndReadBackAsTheirDefaults) {
    const auto all = settingKeys();
    const auto firstOther =
        std::find_if(all.begin(), all.end(), [](const SettingKey* k) { return k->defaultLine == DefaultLine::no; });
    EXPECT_TRUE(
        std::all_of(firstOther, all.end(), [](const SettingKey* k) { return k->defaultLine == DefaultLine::no; }));
    const SettingsList fresh = SettingsList::parse(defaultSettingsText());
    for (auto it = all.begin(); it != firstOther; ++it) EXPECT_EQ(fresh.value((*it)->name), (*it)->defaultValue);
    for (auto it = firstOther; it != all.end(); ++it) EXPECT_FALSE(fresh.contains((*it)->name)) << (*it)->name;
}

TEST(SwitchOn, EachRuleReadsItsOwnText) {
    struct Case {
        std::string_view value;
        bool onWhenOne;
        bool onUnlessZero;
    };
    const Case cases[] = {
        {"1", true, true},   {"0", false, false}, {"", false, true},   {"yes", false, true},
        {"01", false, true}, {" 1", false, true}, {"0 ", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(switchOn(keys::twitter, c.value), c.onWhenOne) << c.value;
        EXPECT_EQ(switchOn(keys::history, c.value), c.onUnlessZero) << c.value;
    }
    EXPECT_THROW(switchOn(keys::ftpHost, "1"), Error);
}

// A missing key means its default: an opt-in switch is off, the history on.
TEST(SwitchOn, EverySwitchAtItsDefault) {
    for (const SettingKey* key : settingKeys()) {
        if (key->rule == SwitchRule::none) continue;
        EXPECT_EQ(switchOn(*key, key->defaultValue), key->rule == SwitchRule::onUnlessExactlyZero) << key->name;
    }
}

TEST(ValueOrDefault, OnlyAMissingKeyTakesTheDefault) {
    const SettingsList list = SettingsList::parse("mqtt_discovery=\r\nWEB-ServerH Port=9000\r\nHistory_days\r\n");
    EXPECT_EQ(valueOrDefault(list, keys::mqttDiscovery), "");
    EXPECT_EQ(valueOrDefault(list, keys::historyPort), "9000");
    // A line without "=" is no key.
    EXPECT_EQ(valueOrDefault(list, keys::historyDays), "3650");
    EXPECT_EQ(valueOrDefault(list, keys::twitterHost), "mobile.twitter.com");
}

}  // namespace
}  // namespace nembra
