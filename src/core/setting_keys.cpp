/*
 * Gathers every key constant of setting_keys.h into one table that settingKeys exposes. It also
 * offers three helpers: switchOn applies a key's switch rule to a value, defaultInteger parses a
 * key's default as a number, and valueOrDefault looks a key up in a SettingsList and falls back on
 * the default only when the key is missing.
 */
#include "core/setting_keys.h"

#include "core/errors.h"

namespace nembra {

namespace {

// The sixteen keys a new file holds come first, in file order, as the declaration of settingKeys
// promises. A constant declared in the header but left out of this table is never returned by
// settingKeys.
constexpr const SettingKey* kTable[] = {
    &keys::menu0,
    &keys::menu1,
    &keys::menu2,
    &keys::thermoPort,
    &keys::cameraPort,
    &keys::imgUrl,
    &keys::checkS,
    &keys::checkU,
    &keys::twitter,
    &keys::twitterLogin,
    &keys::twitterPass,
    &keys::ftp,
    &keys::ftpHost,
    &keys::ftpPort,
    &keys::ftpLogin,
    &keys::ftpPass,
    &keys::webBind,
    &keys::twitterHost,
    &keys::twitterCa,
    &keys::mqtt,
    &keys::mqttHost,
    &keys::mqttLogin,
    &keys::mqttPass,
    &keys::mqttCa,
    &keys::mqttTopic,
    &keys::mqttDiscovery,
    &keys::history,
    &keys::historyDays,
    &keys::historyPort,
    &keys::sensor,
    &keys::outputs,
    &keys::wu,
    &keys::wuId,
    &keys::wuSecret,
    &keys::wuInterval,
    &keys::wuHost,
    &keys::wuCa,
    &keys::pwsweather,
    &keys::pwsweatherId,
    &keys::pwsweatherSecret,
    &keys::pwsweatherInterval,
    &keys::pwsweatherHost,
    &keys::pwsweatherCa,
    &keys::wow,
    &keys::wowId,
    &keys::wowSecret,
    &keys::wowInterval,
    &keys::wowHost,
    &keys::wowCa,
    &keys::cwop,
    &keys::cwopId,
    &keys::cwopSecret,
    &keys::cwopInterval,
    &keys::cwopHost,

    &keys::windy,
    &keys::windyId,
    &keys::windySecret,
    &keys::windyInterval,
    &keys::windyHost,
    &keys::windyCa,
    &keys::owm,
    &keys::owmId,
    &keys::owmSecret,
    &keys::owmInterval,
    &keys::owmHost,
    &keys::owmCa,
    &keys::awekas,
    &keys::awekasId,
    &keys::awekasSecret,
    &keys::awekasInterval,
    &keys::awekasHost,
    &keys::stationLatitude,
    &keys::stationLongitude,
    &keys::stationElevation,
    &keys::alertFrostTime,
    &keys::alertFrostBelow,
    &keys::alertMorningTime,
    &keys::alertNtfyUrl,
    &keys::alertNtfyToken,
    &keys::alertMailUrl,
    &keys::alertMailLogin,
    &keys::alertMailPass,
    &keys::alertMailFrom,
    &keys::alertMailTo,
    &keys::alertWebhookUrl,
    &keys::alertCa,
};

}  // namespace

// The span views a static array of pointers to constexpr objects, so callers may keep it for the
// life of the program.
std::span<const SettingKey* const> settingKeys() { return kTable; }

// The value is compared as it is, with no trimming or case folding: " 1" is off under
// onWhenExactlyOne, and "0 " is on under onUnlessExactlyZero.
bool switchOn(const SettingKey& key, std::string_view value) {
    switch (key.rule) {
        case SwitchRule::onWhenExactlyOne: return value == "1";
        case SwitchRule::onUnlessExactlyZero: return value != "0";
        case SwitchRule::none: break;
    }
    // Reached for SwitchRule::none, and also for any enum value the switch does not list.
    throw Error(std::string(key.name) + " is not an on/off setting");
}

// The function throws rather than returning 0, so a key whose default is text is never silently
// read as the number zero.
std::int32_t defaultInteger(const SettingKey& key) {
    if (const auto number = convertInteger(key.defaultValue)) return *number;
    throw Error(std::string(key.name) + " has no numeric default");
}

// Two lookups tell a missing key from an empty one. A missing key gives a copy of the default,
// while a key present with "" stays "".
std::string valueOrDefault(const SettingsList& settings, const SettingKey& key) {
    return settings.contains(key.name) ? settings.value(key.name) : std::string(key.defaultValue);
}

}  // namespace nembra
