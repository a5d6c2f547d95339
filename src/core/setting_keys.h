// Every key of settings.ini the station reads, each named once: its default,
// whether a new settings.ini holds it, the part that reads it and, for an
// on/off key, the rule that turns it on. Other files use these constants and
// never spell a key themselves.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/cp1251.h"
#include "core/settings.h"

namespace nembra {

// The part that reads a key.
enum class SettingOwner { core, web, publish, mqtt, history, shell };

// Whether a new settings.ini holds the key (defaultSettingsText).
enum class DefaultLine : bool { no, yes };

// How an on/off key reads its text. The two rules are kept apart on purpose:
// what costs or sends something is switched on only by exactly "1"; the
// history is switched off only by exactly "0".
enum class SwitchRule {
    none,                // not an on/off key
    onWhenExactlyOne,    // "1": on; missing, empty or anything else: off
    onUnlessExactlyZero  // "0": off; missing, empty or anything else: on
};

struct SettingKey {
    std::string_view name;          // compared ignoring case
    std::string_view defaultValue;  // its line in a new file, or what a missing key means
    DefaultLine defaultLine;
    SettingOwner owner;
    SwitchRule rule = SwitchRule::none;
};

namespace keys {

using enum DefaultLine;
using enum SwitchRule;
using Owner = SettingOwner;

// The lines of a new settings.ini, in file order.
inline constexpr SettingKey menu0{"menu0", "Текущие данные"_cp, yes, Owner::shell};
inline constexpr SettingKey menu1{"menu1", "O программе..."_cp, yes, Owner::shell};  // the O is Latin
inline constexpr SettingKey menu2{"menu2", "Выход"_cp, yes, Owner::shell};
inline constexpr SettingKey thermoPort{"WEB-ServerT Port", "500", yes, Owner::web};
inline constexpr SettingKey cameraPort{"WEB-ServerU Port", "501", yes, Owner::web};
inline constexpr SettingKey imgUrl{"img url", "http://camera.local/webcam/path/image.jpg", yes, Owner::web};
inline constexpr SettingKey checkS{"checkS", "00000000", yes, Owner::core};
inline constexpr SettingKey checkU{"checkU", "00000000", yes, Owner::core};
inline constexpr SettingKey twitter{"Twitter", "0", yes, Owner::publish, onWhenExactlyOne};
inline constexpr SettingKey twitterLogin{"Twitter_login", "", yes, Owner::publish};
inline constexpr SettingKey twitterPass{"Twitter_pass", "", yes, Owner::publish};
inline constexpr SettingKey ftp{"FTP", "0", yes, Owner::publish, onWhenExactlyOne};
inline constexpr SettingKey ftpHost{"FTP_host", "", yes, Owner::publish};
inline constexpr SettingKey ftpPort{"FTP_port", "", yes, Owner::publish};
inline constexpr SettingKey ftpLogin{"FTP_login", "", yes, Owner::publish};
inline constexpr SettingKey ftpPass{"FTP_pass", "", yes, Owner::publish};

// Keys a new file leaves out: a missing one means its default.
inline constexpr SettingKey webBind{"WEB-Server Bind", "", no, Owner::web};
inline constexpr SettingKey twitterHost{"Twitter_host", "mobile.twitter.com", no, Owner::publish};
inline constexpr SettingKey twitterCa{"Twitter_ca", "", no, Owner::publish};
inline constexpr SettingKey mqtt{"MQTT", "0", no, Owner::mqtt, onWhenExactlyOne};
inline constexpr SettingKey mqttHost{"MQTT_host", "localhost", no, Owner::mqtt};
inline constexpr SettingKey mqttLogin{"MQTT_login", "", no, Owner::mqtt};
inline constexpr SettingKey mqttPass{"MQTT_pass", "", no, Owner::mqtt};
inline constexpr SettingKey mqttCa{"MQTT_ca", "", no, Owner::mqtt};
inline constexpr SettingKey mqttTopic{"MQTT_topic", "", no, Owner::mqtt};
inline constexpr SettingKey mqttDiscovery{"MQTT_discovery", "homeassistant", no, Owner::mqtt};
inline constexpr SettingKey history{"History", "1", no, Owner::history, onUnlessExactlyZero};
inline constexpr SettingKey historyDays{"History_days", "3650", no, Owner::history};
inline constexpr SettingKey historyPort{"WEB-ServerH Port", "8502", no, Owner::history};

}  // namespace keys

// Every key above, the lines of a new file first and in file order.
std::span<const SettingKey* const> settingKeys();

// A switch key's rule applied to its text. Throws Error for a key that is
// not an on/off key.
bool switchOn(const SettingKey& key, std::string_view value);

// The default of a numeric key as a number. Throws Error for a key whose
// default is no number.
std::int32_t defaultInteger(const SettingKey& key);

// The key's value, or its default when the list has no such key; a key
// that is there with an empty value stays empty.
std::string valueOrDefault(const SettingsList& settings, const SettingKey& key);

}  // namespace nembra
