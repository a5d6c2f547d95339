// The settings of the MQTT part: where the broker is, how to log in, whether
// to use TLS, and the topics to publish under. Plain logic: the values come
// from the settings list, nothing is opened here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/host_port.h"
#include "core/settings.h"

namespace nembra {

inline constexpr std::uint16_t kMqttPort = 1883;
inline constexpr std::uint16_t kMqttTlsPort = 8883;

// Where the broker is: BrokerAddress::text() names it in messages.
using BrokerAddress = HostPort;

// The setting `MQTT_host` (see parseHostPort). Empty: localhost. Without a
// port: 1883, or 8883 with TLS. Throws ConvertError naming MQTT_host.
BrokerAddress brokerAddress(std::string_view setting, bool tls);

// A topic level or prefix of ours: not empty, no wildcard (+ #), no NUL,
// not starting with $, no slash at either end and no empty level between. Throws ConvertError naming the setting.
void checkTopicSetting(std::string_view name, std::string_view utf8);

struct MqttSettings {
    BrokerAddress broker;
    std::string login;            // UTF-8; empty: no login
    std::string password;         // UTF-8; never printed
    std::string caFile;           // empty: plain MQTT
    std::string baseTopic;        // UTF-8
    std::string discoveryPrefix;  // UTF-8; empty: no discovery
};

// Every MQTT_* setting, built once at start. `folder` is the station's
// folder (a relative MQTT_ca is taken there, see caBundlePath);
// `stationName` is the base topic when MQTT_topic is empty. Texts are turned
// from Windows-1251 into UTF-8. Throws ConvertError.
MqttSettings mqttSettings(const SettingsList& settings, const std::filesystem::path& folder,
                          std::string_view stationName);

}  // namespace nembra
