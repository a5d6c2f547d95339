/*
 * Checks how the MQTT part of the station's settings text becomes a broker address, credentials, a
 * CA file, topics and the thermometer page link. brokerAddress splits MQTT_host into host and port
 * and picks the default port from the TLS flag. mqttSettings reads the MQTT_ keys from a
 * SettingsList whatever their case, joins a relative CA path to the station folder and refuses
 * topics the broker would misread. Every refusal is a ConvertError whose text starts with the key
 * and the quoted value. thermometerPageUrl builds the link from the web server's bind and port
 * keys.
 */
#include <gtest/gtest.h>

#include "core/cp1251.h"
#include "core/errors.h"
#include "mqtt/broker_settings.h"
#include "mqtt/page_address.h"

namespace nembra {
namespace {

// Each case pairs a setting and the TLS flag with the expected host and port. An empty setting
// gives localhost. A missing port gives 1883 without TLS and 8883 with it. Square brackets around
// an IPv6 address are dropped from the host.
TEST(BrokerAddress, HostPortAndTheDefaultPorts) {
    struct Case {
        std::string setting;
        bool tls;
        std::string host;
        std::uint16_t port;
    };
    const Case cases[] = {
        {"", false, "localhost", 1883},
        {"", true, "localhost", 8883},
        {"broker.lan", false, "broker.lan", 1883},
        {"broker.lan", true, "broker.lan", 8883},
        {"127.0.0.1:1884", true, "127.0.0.1", 1884},
        {"[::1]", false, "::1", 1883},
        {"[fe80::1]:65535", false, "fe80::1", 65535},
        {"my_host-2:1", false, "my_host-2", 1},
    };
    for (const Case& c : cases) {
        const BrokerAddress a = brokerAddress(c.setting, c.tls);
        EXPECT_EQ(a.host, c.host) << c.setting;
        EXPECT_EQ(a.port, c.port) << c.setting;
    }
    EXPECT_EQ(brokerAddress("[::1]:1884", false).text(), "[::1]:1884");
    EXPECT_EQ(brokerAddress("10.0.0.2", false).text(), "10.0.0.2:1883");
}

// Refused: port 0 or above 65535, signs, letters, an empty port, an unclosed or trailing bracket,
// a bare IPv6 address, a space, a slash, a second colon and an empty host.
TEST(BrokerAddress, RefusesWhatCannotBeAHostOrAPort) {
    for (const char* setting : {"h:0", "h:65536", "h:abc", "h:", "h:-1", "h:+80", "h:123456", "[::1", "[::1]x",
                                "[::1]:", "::1", "a b", "host/path", "h:1883:1", ":1883"}) {
        try {
            brokerAddress(setting, false);
            // Reaching this line means nothing was thrown; ADD_FAILURE records the failure and the
            // loop goes on to the next setting.
            ADD_FAILURE() << "accepted " << setting;
        } catch (const ConvertError& e) {
            // The message must start with the key and the whole setting in single quotes, e.g.
            // "MQTT_host: 'h:0'".
            EXPECT_TRUE(std::string(e.what()).starts_with("MQTT_host: '" + std::string(setting) + "'")) << e.what();
        }
    }
}

// Ends every line with CRLF before SettingsList::parse sees the text, so each test reads the same
// form as a settings file; an empty list gives an empty text.
SettingsList settingsOf(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines) text += std::string(line) + "\r\n";
    return SettingsList::parse(text);
}

TEST(MqttSettings, DefaultsWithoutAnyKey) {
    // "MQTT=1" is the only line, so every MQTT_ key takes its default; the base topic then comes
    // from the station name passed as the third argument.
    const MqttSettings s = mqttSettings(settingsOf({"MQTT=1"}), "/opt/nembra", "nembra_0123456789ab");
    EXPECT_EQ(s.broker.text(), "localhost:1883");
    EXPECT_EQ(s.login, "");
    EXPECT_EQ(s.password, "");
    EXPECT_EQ(s.caFile, "");
    EXPECT_EQ(s.baseTopic, "nembra_0123456789ab");
    EXPECT_EQ(s.discoveryPrefix, "homeassistant");
}

TEST(MqttSettings, CaBundleBesideTheStationAndTlsPort) {
    // A CA file alone moves the default port to 8883, and "certs/ca.pem" is joined to
    // "/opt/nembra". An absolute path is kept as it is, and a port written in MQTT_host wins over
    // the TLS default.
    const auto relative = mqttSettings(settingsOf({"MQTT_ca=certs/ca.pem"}), "/opt/nembra", "n");
    EXPECT_EQ(relative.caFile, "/opt/nembra/certs/ca.pem");
    EXPECT_EQ(relative.broker.port, 8883);
    const auto absolute = mqttSettings(settingsOf({"mqtt_CA=/etc/ssl/ca.pem", "MQTT_host=b:1883"}), "/opt/nembra", "n");
    EXPECT_EQ(absolute.caFile, "/etc/ssl/ca.pem");
    EXPECT_EQ(absolute.broker.port, 1883);
}

TEST(MqttSettings, TextsBecomeUtf8) {
    // The _cp literal encodes the settings text in CP1251; topic, login and password must come
    // back as UTF-8.
    const std::string lines = std::string("MQTT_topic=дача/улица\r\nMQTT_login=Пётр\r\nMQTT_pass=пароль\r\n"_cp);
    const MqttSettings s = mqttSettings(SettingsList::parse(lines), "/", "n");
    EXPECT_EQ(s.baseTopic, "дача/улица");
    EXPECT_EQ(s.login, "Пётр");
    EXPECT_EQ(s.password, "пароль");
}

TEST(MqttSettings, AnEmptyDiscoveryKeyTurnsDiscoveryOff) {
    // An empty value stays an empty prefix and does not fall back to "homeassistant".
    EXPECT_EQ(mqttSettings(settingsOf({"MQTT_discovery="}), "/", "n").discoveryPrefix, "");
    EXPECT_EQ(mqttSettings(settingsOf({"mqtt_discovery=ha"}), "/", "n").discoveryPrefix, "ha");
    // A line without "=" is no key.
    EXPECT_EQ(mqttSettings(settingsOf({"MQTT_discovery"}), "/", "n").discoveryPrefix, "homeassistant");
}

// Both topic keys refuse the wildcards + and #, a leading or trailing slash, an empty level
// between two slashes and a leading $.
TEST(MqttSettings, TopicsTheBrokerWouldMisreadAreRefusedNamingKeyAndValue) {
    struct Case {
        std::string line;
        std::string named;  // the start of the error: the key and the value
    };
    const Case cases[] = {
        {"MQTT_topic=a/+/b", "MQTT_topic: 'a/+/b'"},
        {"MQTT_topic=#", "MQTT_topic: '#'"},
        {"MQTT_topic=/a", "MQTT_topic: '/a'"},
        {"MQTT_topic=a/", "MQTT_topic: 'a/'"},
        {"MQTT_topic=$SYS/x", "MQTT_topic: '$SYS/x'"},
        {"MQTT_topic=$share/g/x", "MQTT_topic: '$share/g/x'"},
        {"MQTT_topic=$", "MQTT_topic: '$'"},
        {"MQTT_topic=a//b", "MQTT_topic: 'a//b'"},
        {"MQTT_discovery=home/#", "MQTT_discovery: 'home/#'"},
        {"MQTT_discovery=/ha", "MQTT_discovery: '/ha'"},
        {"MQTT_discovery=$SYS", "MQTT_discovery: '$SYS'"},
        {"MQTT_discovery=ha//x", "MQTT_discovery: 'ha//x'"},
    };
    for (const Case& c : cases) {
        try {
            mqttSettings(settingsOf({c.line}), "/", "n");
            ADD_FAILURE() << "accepted " << c.line;
        } catch (const ConvertError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(c.named)) << e.what();
        }
    }
    // A NUL cannot come through a settings line, but the check holds for it too.
    EXPECT_THROW(checkTopicSetting("MQTT_topic", std::string_view("a\0b", 3)), ConvertError);
}

TEST(MqttSettings, TopicsWithDollarOrSlashesInsideAreKept) {
    // A $ after the first character and single slashes between non-empty levels pass, and the
    // topic is kept byte for byte.
    for (const char* topic : {"a$", "home/a$b", "a/b/c", "x"})
        EXPECT_EQ(mqttSettings(settingsOf({std::string("MQTT_topic=") + topic}), "/", "n").baseTopic, topic);
}

// The device's link in Home Assistant: the address the start line prints.
TEST(ThermometerPageUrl, BoundAddressOrHostNameAndThePort) {
    // Without keys the link uses the given host name and port 500. A bind address, with its spaces
    // trimmed, replaces the host name. An empty bind or an unreadable port falls back to the
    // defaults, and a bind that is no address gives an empty URL.
    const struct {
        std::initializer_list<std::string_view> lines;
        const char* url;
    } cases[] = {
        {{}, "http://station-1:500/"},
        {{"WEB-ServerT Port=8080"}, "http://station-1:8080/"},
        {{"WEB-Server Bind= 10.0.0.5 ", "WEB-ServerT Port=8080"}, "http://10.0.0.5:8080/"},
        {{"WEB-Server Bind="}, "http://station-1:500/"},
        {{"WEB-ServerT Port=x"}, "http://station-1:500/"},  // the station listens on its default then
        {{"WEB-Server Bind=everywhere"}, ""},               // the station does not start
    };
    for (const auto& c : cases) EXPECT_EQ(thermometerPageUrl(settingsOf(c.lines), "station-1"), c.url);
    // With an empty host name and no bind address there is nothing to link to, so the URL is
    // empty.
    EXPECT_EQ(thermometerPageUrl(settingsOf({}), ""), "");
}

}  // namespace
}  // namespace nembra
