// Every key of settings.ini the station reads, each named once: its default,
// whether a new settings.ini holds it, the part that reads it, what it means
// and, for an on/off key, the rule that turns it on. Other files use these
// constants and never spell a key themselves.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/cp1251.h"
#include "core/settings.h"

namespace nembra {

// The part that reads a key.
enum class SettingOwner { core, web, publish, mqtt, history, shell, alerts };

// Whether a new settings.ini holds the key (defaultSettingsText).
enum class DefaultLine : bool { no, yes };

// How an on/off key reads its text. The two rules are kept apart on purpose:
// what costs or sends something is switched on only by exactly "1"; the
// history is switched off only by exactly "0".
enum class SwitchRule {
    // For every key without a rule, such as a port, a login or a host, switchOn throws an Error,
    // so a number or text key is never read as a switch by mistake.
    none,                // not an on/off key
    // Ten keys use this rule: the microblog, FTP, MQTT and the seven weather networks. Because
    // switchOn does no trimming, " 1", "01", "yes" and "true" all leave these off.
    onWhenExactlyOne,    // "1": on; missing, empty or anything else: off
    // Only History uses this rule, so "", "00", " 0" and "off" all leave the recording on.
    onUnlessExactlyZero  // "0": off; missing, empty or anything else: on
};

// Every field is a string_view into a literal or an enum, so each key can be an inline constexpr
// constant that needs no construction at run time.
struct SettingKey {
    // Names hold spaces and hyphens, as in "WEB-ServerT Port", so they are passed whole to
    // SettingsList and are never split or trimmed here.
    std::string_view name;          // compared ignoring case
    // valueOrDefault returns this text only when the list lacks the key, and defaultInteger parses
    // it for the numeric keys.
    std::string_view defaultValue;  // its line in a new file, or what a missing key means
    // The sixteen keys marked yes, menu0 through FTP_pass, are declared first and lead the table
    // in setting_keys.cpp in the same order.
    DefaultLine defaultLine;
    SettingOwner owner;
    std::string_view meaning;  // one line for the manual page and the README's tables
    // It defaults to none, so only keys that pass a sixth value are on/off keys; eleven do.
    SwitchRule rule = SwitchRule::none;
};

namespace keys {

using enum DefaultLine;
using enum SwitchRule;
using Owner = SettingOwner;

// The lines of a new settings.ini, in file order.
inline constexpr SettingKey menu0{"menu0", "Текущие данные"_cp, yes, Owner::shell,
                                  "caption of the tray menu's item that shows the current data"};
// Like menu0 and menu2, its default goes through the _cp literal from cp1251.h, so the default is
// stored as cp1251 text.
inline constexpr SettingKey menu1{
    "menu1", "O программе..."_cp, yes, Owner::shell,
    "caption of the tray menu's item that shows the program's version"};  // the O is Latin
inline constexpr SettingKey menu2{"menu2", "Выход"_cp, yes, Owner::shell,
                                  "caption of the tray menu's item that ends the station"};
// Its default "500" is a plain decimal that defaultInteger can read; the hex forms in the meaning
// concern values written in the file.
inline constexpr SettingKey thermoPort{"WEB-ServerT Port", "500", yes, Owner::web,
                                       "port of the thermometer page (decimal, or hex after $, x or 0x)"};
// Its default port, 501, differs from the thermometer page's 500, so a new file gives the two
// pages separate ports.
inline constexpr SettingKey cameraPort{"WEB-ServerU Port", "501", yes, Owner::web, "port of the camera page"};
// This address is written into each new file as it stands, and it also stands in when the line is
// missing.
inline constexpr SettingKey imgUrl{"img url", "http://camera.local/webcam/path/image.jpg", yes, Owner::web,
                                   "address of the camera picture shown on the camera page"};
// There is one character per channel. switchOutputs in outputs.h stores the channel arrays under
// this key and checkU, so the all-zero default leaves every output off until the first command.
inline constexpr SettingKey checkS{"checkS", "00000000", yes, Owner::core,
                                   "the eight output states, channel 0 first (0 off, other digits on)"};
// This is read together with checkS: a channel's hold flag sits at the same position as its state,
// so both texts are eight characters long.
inline constexpr SettingKey checkU{"checkU", "00000000", yes, Owner::core,
                                   "the eight hold flags (0: the output is switched off again at the next tick)"};
// The default "0" and the exactly-one rule agree: a missing line, the default line and any text
// other than "1" all leave posting off.
inline constexpr SettingKey twitter{"Twitter",
                                    "0",
                                    yes,
                                    Owner::publish,
                                    "exactly 1: log in to the microblog service at start and post every 30.1 s",
                                    onWhenExactlyOne};
// This line is written empty into a new file, as the password is; a present empty value stays
// empty through valueOrDefault instead of taking a default.
inline constexpr SettingKey twitterLogin{"Twitter_login", "", yes, Owner::publish, "login of the microblog account"};
inline constexpr SettingKey twitterPass{"Twitter_pass", "", yes, Owner::publish, "password of the microblog account"};
// It uses the same exactly-one rule as the microblog switch, and the upload uses the same 30.1 s
// interval as the posts.
inline constexpr SettingKey ftp{"FTP",           "0", yes, Owner::publish, "exactly 1: upload the report every 30.1 s",
                                onWhenExactlyOne};
// A port written here comes first; FTP_port fills in only when this value names none.
inline constexpr SettingKey ftpHost{"FTP_host", "", yes, Owner::publish, "FTP server as host[:port]"};
// The step from empty to 21 is made by the code that reads the key, not by valueOrDefault, which
// keeps an empty value empty.
inline constexpr SettingKey ftpPort{"FTP_port", "", yes, Owner::publish,
                                    "FTP server's port when FTP_host names none (decimal or hex; empty: 21)"};
inline constexpr SettingKey ftpLogin{"FTP_login", "", yes, Owner::publish, "login of the FTP account"};
inline constexpr SettingKey ftpPass{"FTP_pass", "", yes, Owner::publish, "password of the FTP account"};

// Keys a new file leaves out: a missing one means its default.
inline constexpr SettingKey webBind{
    "WEB-Server Bind", "", no, Owner::web,
    "the one IPv4 address the pages listen on, the history's page too; empty: every address"};
// It is one of the keys a new file leaves out that still has a non-empty default: a missing line
// means this host, while a line present but empty stays empty.
inline constexpr SettingKey twitterHost{"Twitter_host", "mobile.twitter.com", no, Owner::publish,
                                        "the microblog service as host[:port], port 443"};
// Unlike MQTT_ca, where empty turns TLS off, an empty value here keeps TLS and changes only where
// the trusted CAs come from.
inline constexpr SettingKey twitterCa{"Twitter_ca", "", no, Owner::publish,
                                      "CA bundle (PEM) for the microblog service; empty: the system's trust store"};
// A new file does not hold this key, and its default "0" under the exactly-one rule keeps MQTT off
// until a line with exactly 1 is added.
inline constexpr SettingKey mqtt{"MQTT",          "0", no, Owner::mqtt, "exactly 1: home automation over MQTT",
                                 onWhenExactlyOne};
// The default port depends on MQTT_ca: 1883 without it and 8883 with it, unless the host names a
// port of its own.
inline constexpr SettingKey mqttHost{"MQTT_host", "localhost", no, Owner::mqtt,
                                     "the broker as host[:port], port 1883 (8883 with MQTT_ca)"};
// An empty login means the broker is contacted without a login, and then the password below goes
// unused.
inline constexpr SettingKey mqttLogin{"MQTT_login", "", no, Owner::mqtt,
                                      "login of the broker account; empty: no login"};
inline constexpr SettingKey mqttPass{"MQTT_pass", "", no, Owner::mqtt, "password of the broker account"};
// Setting this value both turns TLS on and moves the default port of MQTT_host.
inline constexpr SettingKey mqttCa{"MQTT_ca", "", no, Owner::mqtt,
                                   "CA bundle (PEM): TLS to the broker; empty: plain MQTT"};
// The base topic is made from the machine's id only when this value is empty.
inline constexpr SettingKey mqttTopic{"MQTT_topic", "", no, Owner::mqtt,
                                      "the base topic; empty: made from the machine's id"};
// This is the only key whose meaning separates missing from empty: valueOrDefault gives
// "homeassistant" for a missing line but keeps a present empty line empty, which turns discovery
// off.
inline constexpr SettingKey mqttDiscovery{"MQTT_discovery", "homeassistant", no, Owner::mqtt,
                                          "the discovery prefix; present but empty: no discovery"};
// Both the default "1" and the unless-zero rule leave recording on, so an older file that never
// names History still records.
inline constexpr SettingKey history{
    "History", "1", no, Owner::history, "unless exactly 0: recording and the history page", onUnlessExactlyZero};
// valueOrDefault returns its default "3650" when the line is missing, and defaultInteger reads
// that default as a number.
inline constexpr SettingKey historyDays{"History_days", "3650", no, Owner::history, "days of readings kept"};
// Per its meaning, an empty or 0 value only closes the page; whether readings are recorded depends
// on History alone.
inline constexpr SettingKey historyPort{"WEB-ServerH Port", "8502", no, Owner::history,
                                        "port of the history page; empty or 0: no page"};
// The value must match a sensor's stable name as it appears in SensorSample, with letters, digits,
// '-', '_' and '.' only.
inline constexpr SettingKey sensor{
    "Sensor", "", no, Owner::core,
    "the sensor whose reading the station shows while its own thermometer is absent, by the name of its \"found "
    "sensor\" line; empty: TEMPer sticks, then 1-wire probes, then hwmon sensors, the first found of each kind"};
// It is consulted only while no output module is attached; the board then carries the states that
// checkS stores.
inline constexpr SettingKey outputs{
    "Outputs", "", no, Owner::core,
    "the relay board that drives the eight outputs while no output module is attached, by its board id; empty: "
    "the first relay board found"};

// Alerts (see core/alert.h). Each channel is on when its address is set.
inline constexpr SettingKey alertFrostTime{"Alert_frost_time", "18:00", no, Owner::alerts,
                                           "local time (hh:mm) of the evening frost warning"};
// With the default "2", a predicted minimum of exactly 2 °C still triggers the warning, because
// the test is at or below.
inline constexpr SettingKey alertFrostBelow{
    "Alert_frost_below", "2", no, Owner::alerts,
    "the frost warning goes out when the night's predicted minimum is at or below this, in °C"};
// Like the frost time, it is written as hh:mm in local time.
inline constexpr SettingKey alertMorningTime{"Alert_morning_time", "08:00", no, Owner::alerts,
                                             "local time (hh:mm) of the morning report on the night"};
// Each alert channel, this one included, has no on/off key and so no switch rule; its address
// being set is what turns it on.
inline constexpr SettingKey alertNtfyUrl{"Alert_ntfy_url", "", no, Owner::alerts,
                                         "the push topic's address (http or https); empty: no push"};
inline constexpr SettingKey alertNtfyToken{"Alert_ntfy_token", "", no, Owner::alerts,
                                           "access token of the push topic; empty: none"};
// An smtp address must upgrade with STARTTLS, while smtps starts in TLS.
inline constexpr SettingKey alertMailUrl{
    "Alert_mail_url", "", no, Owner::alerts,
    "mail server as smtp://host[:port] (STARTTLS required) or smtps://host[:port]; empty: no e-mail"};
inline constexpr SettingKey alertMailLogin{"Alert_mail_login", "", no, Owner::alerts, "login at the mail server"};
inline constexpr SettingKey alertMailPass{"Alert_mail_pass", "", no, Owner::alerts, "password at the mail server"};
inline constexpr SettingKey alertMailFrom{"Alert_mail_from", "", no, Owner::alerts, "sender address of the e-mails"};
// Several recipients share this one value, apart by commas.
inline constexpr SettingKey alertMailTo{"Alert_mail_to", "", no, Owner::alerts,
                                        "recipient addresses of the e-mails, apart by commas"};
inline constexpr SettingKey alertWebhookUrl{"Alert_webhook_url", "", no, Owner::alerts,
                                            "address a JSON POST of every alert goes to; empty: none"};
// One CA bundle serves three channels: push, mail and the webhook.
inline constexpr SettingKey alertCa{
    "Alert_ca", "", no, Owner::alerts,
    "CA bundle (PEM) for the push, mail and webhook servers; empty: the system's trust store"};
// The public weather networks: each switched on by exactly "1", with its
// account, its interval (never below the network's minimum) and, for tests,
// its host and CA. The account's secrets are never printed.
inline constexpr SettingKey wu{
    "WU", "0", no, Owner::publish, "exactly 1: upload to Weather Underground", onWhenExactlyOne};
inline constexpr SettingKey wuId{"WU_id", "", no, Owner::publish, "Weather Underground: station id"};
inline constexpr SettingKey wuSecret{"WU_key", "", no, Owner::publish, "Weather Underground: station key"};
// The default 60 equals the stated minimum, so a missing line uploads as often as the network
// allows.
inline constexpr SettingKey wuInterval{"WU_interval", "60", no, Owner::publish,
                                       "Weather Underground: seconds between uploads, at least 60"};
// An empty value keeps the network's own host; this key, like the other hosts below, only
// redirects uploads.
inline constexpr SettingKey wuHost{"WU_host", "", no, Owner::publish,
                                   "Weather Underground: host[:port] in place of the network's own"};
inline constexpr SettingKey wuCa{"WU_ca", "", no, Owner::publish,
                                 "Weather Underground: CA bundle (PEM); empty: the system's trust store"};
// It follows the same exactly-one pattern as WU, with its own six keys.
inline constexpr SettingKey pwsweather{"PWSweather",    "0", no, Owner::publish, "exactly 1: upload to PWSweather",
                                       onWhenExactlyOne};
inline constexpr SettingKey pwsweatherId{"PWSweather_id", "", no, Owner::publish, "PWSweather: station id"};
inline constexpr SettingKey pwsweatherSecret{"PWSweather_key", "", no, Owner::publish, "PWSweather: API key"};
// Its default equals its minimum of 60 seconds.
inline constexpr SettingKey pwsweatherInterval{"PWSweather_interval", "60", no, Owner::publish,
                                               "PWSweather: seconds between uploads, at least 60"};
inline constexpr SettingKey pwsweatherHost{"PWSweather_host", "", no, Owner::publish,
                                           "PWSweather: host[:port] in place of the network's own"};
inline constexpr SettingKey pwsweatherCa{"PWSweather_ca", "", no, Owner::publish,
                                         "PWSweather: CA bundle (PEM); empty: the system's trust store"};
// This network's keys use "_site" for the id where the others use "_id", "_station" or "_call".
inline constexpr SettingKey wow{"WOW",           "0", no, Owner::publish, "exactly 1: upload to Met Office WOW",
                                onWhenExactlyOne};
inline constexpr SettingKey wowId{"WOW_site", "", no, Owner::publish, "Met Office WOW: site id"};
inline constexpr SettingKey wowSecret{"WOW_key", "", no, Owner::publish,
                                      "Met Office WOW: 6-digit site authentication key"};
// Its default and its minimum are both 300 seconds, five times WU's.
inline constexpr SettingKey wowInterval{"WOW_interval", "300", no, Owner::publish,
                                        "Met Office WOW: seconds between uploads, at least 300"};
inline constexpr SettingKey wowHost{"WOW_host", "", no, Owner::publish,
                                    "Met Office WOW: host[:port] in place of the network's own"};
inline constexpr SettingKey wowCa{"WOW_ca", "", no, Owner::publish,
                                  "Met Office WOW: CA bundle (PEM); empty: the system's trust store"};
// CWOP has no CA key, unlike the networks before it; it has only a host.
inline constexpr SettingKey cwop{"CWOP", "0", no, Owner::publish, "exactly 1: upload to CWOP", onWhenExactlyOne};
inline constexpr SettingKey cwopId{"CWOP_call", "", no, Owner::publish,
                                   "CWOP: callsign (CW..., DW..., EW... or an amateur callsign)"};
// This is the one secret with a non-empty default: a missing line gives "-1", the value citizen
// stations use.
inline constexpr SettingKey cwopSecret{"CWOP_passcode", "-1", no, Owner::publish,
                                       "CWOP: APRS-IS passcode; -1 for citizen stations"};
inline constexpr SettingKey cwopInterval{"CWOP_interval", "300", no, Owner::publish,
                                         "CWOP: seconds between uploads, at least 300"};
inline constexpr SettingKey cwopHost{"CWOP_host", "", no, Owner::publish,
                                     "CWOP: host[:port] in place of the network's own"};
// Windy has a full set of keys: id, password, interval, host and CA.
inline constexpr SettingKey windy{"Windy", "0", no, Owner::publish, "exactly 1: upload to Windy", onWhenExactlyOne};
inline constexpr SettingKey windyId{"Windy_station", "", no, Owner::publish, "Windy: station id"};
inline constexpr SettingKey windySecret{"Windy_pass", "", no, Owner::publish, "Windy: station password"};
inline constexpr SettingKey windyInterval{"Windy_interval", "300", no, Owner::publish,
                                          "Windy: seconds between uploads, at least 300"};
inline constexpr SettingKey windyHost{"Windy_host", "", no, Owner::publish,
                                      "Windy: host[:port] in place of the network's own"};
inline constexpr SettingKey windyCa{"Windy_ca", "", no, Owner::publish,
                                    "Windy: CA bundle (PEM); empty: the system's trust store"};
// Its interval default of 60 matches WU and PWSweather rather than the 300 of the others.
inline constexpr SettingKey owm{"OWM",           "0", no, Owner::publish, "exactly 1: upload to OpenWeatherMap",
                                onWhenExactlyOne};
// The id is the one issued when the station is registered with the network's stations API.
inline constexpr SettingKey owmId{"OWM_station", "", no, Owner::publish,
                                  "OpenWeatherMap: the id of the station registered with its stations API"};
inline constexpr SettingKey owmSecret{"OWM_key", "", no, Owner::publish, "OpenWeatherMap: API key"};
inline constexpr SettingKey owmInterval{"OWM_interval", "60", no, Owner::publish,
                                        "OpenWeatherMap: seconds between uploads, at least 60"};
inline constexpr SettingKey owmHost{"OWM_host", "", no, Owner::publish,
                                    "OpenWeatherMap: host[:port] in place of the network's own"};
inline constexpr SettingKey owmCa{"OWM_ca", "", no, Owner::publish,
                                  "OpenWeatherMap: CA bundle (PEM); empty: the system's trust store"};
// AWEKAS has no CA key; its host meaning says the uploads use plain HTTP.
inline constexpr SettingKey awekas{"AWEKAS", "0", no, Owner::publish, "exactly 1: upload to AWEKAS", onWhenExactlyOne};
inline constexpr SettingKey awekasId{"AWEKAS_login", "", no, Owner::publish, "AWEKAS: user name"};
// The password is sent as its MD5 digest rather than as written.
inline constexpr SettingKey awekasSecret{"AWEKAS_pass", "", no, Owner::publish, "AWEKAS: password (sent as its MD5)"};
inline constexpr SettingKey awekasInterval{"AWEKAS_interval", "300", no, Owner::publish,
                                           "AWEKAS: seconds between uploads, at least 300"};
inline constexpr SettingKey awekasHost{"AWEKAS_host", "", no, Owner::publish,
                                       "AWEKAS: host[:port] in place of the network's own (plain HTTP, port 80)"};
// The coordinates and the elevation default to empty and belong to the publishing part.
inline constexpr SettingKey stationLatitude{"Station_latitude", "", no, Owner::publish,
                                            "the station's latitude in decimal degrees, north positive"};
inline constexpr SettingKey stationLongitude{"Station_longitude", "", no, Owner::publish,
                                             "the station's longitude in decimal degrees, east positive"};
inline constexpr SettingKey stationElevation{"Station_elevation", "", no, Owner::publish,
                                             "the station's height above sea level in metres"};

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
