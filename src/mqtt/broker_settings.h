// The settings of the MQTT part: where the broker is, how to log in, whether
// to use TLS, and the topics to publish under. Plain logic: the values come
// from the settings list, nothing is opened here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/settings.h"

namespace nembra {

inline constexpr std::uint16_t kMqttPort = 1883;
inline constexpr std::uint16_t kMqttTlsPort = 8883;
inline constexpr std::string_view kDefaultDiscoveryPrefix = "homeassistant";

struct BrokerAddress {
    std::string host;  // a name or an address, IPv6 without brackets
    std::uint16_t port = kMqttPort;

    // "host:port", an IPv6 address in brackets: for messages.
    std::string text() const;
};

// The setting `MQTT_host`: "host", "host:port", "[v6 address]" or
// "[v6 address]:port". Empty: localhost. Without a port: 1883, or 8883 with
// TLS. Throws ConvertError on a port that is not 1..65535 or a host with
// characters that have no place in a host name.
BrokerAddress brokerAddress(std::string_view setting, bool tls);

// A topic level or prefix of ours: not empty, no wildcard (+ #), no NUL,
// no slash at either end. Throws ConvertError naming the setting.
void checkTopicSetting(std::string_view name, std::string_view utf8);

struct MqttSettings {
    BrokerAddress broker;
    std::string login;     // UTF-8; empty: no login
    std::string password;  // UTF-8; never printed
    std::string caFile;    // empty: plain MQTT
    std::string baseTopic;        // UTF-8
    std::string discoveryPrefix;  // UTF-8; empty: no discovery
};

// Every MQTT_* setting. `folder` is the station's folder (a relative MQTT_ca
// is taken there); `stationName` is the base topic when MQTT_topic is
// empty. Texts are turned from Windows-1251 into UTF-8. Throws ConvertError.
MqttSettings mqttSettings(const SettingsList& settings, const std::filesystem::path& folder,
                          std::string_view stationName);

}  // namespace nembra
