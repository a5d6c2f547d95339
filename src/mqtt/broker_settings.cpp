/*
 * Turns the MQTT settings read from the settings list into one `MqttSettings`, converting texts
 * from Windows-1251 to UTF-8. `mqttSettings()` derives TLS from whether a CA file is set, picks
 * the broker's default port from that, and falls back to the station name for the base topic. Both
 * the base topic and the discovery prefix then pass `checkTopicSetting()`, which throws
 * `ConvertError` on the first rule broken.
 */
#include "mqtt/broker_settings.h"

#include "core/cp1251.h"
#include "core/errors.h"
#include "core/setting_keys.h"
#include "core/settings_file.h"

namespace nembra {

BrokerAddress brokerAddress(std::string_view setting, bool tls) {
    const auto& key = keys::mqttHost;
    // An empty setting means the key's default text. The port is only a default for a setting that
    // names none, for example 8883 when `tls` is true.
    return parseHostPort(key.name, setting.empty() ? key.defaultValue : setting, tls ? kMqttTlsPort : kMqttPort);
}

void checkTopicSetting(std::string_view name, std::string_view utf8) {
    const auto bad = [&](const char* why) {
        return ConvertError(std::string(name) + ": '" + std::string(utf8) + "' " + why);
    };
    if (utf8.empty()) throw bad("is empty");
    // The explicit length 3 keeps the NUL in the set; a plain literal would end the set before it.
    if (utf8.find_first_of(std::string_view("+#\0", 3)) != std::string_view::npos)
        throw bad("holds a wildcard (+ or #) or a NUL");
    // Brokers keep topics that start with $ for themselves ($SYS, $share):
    // the station's messages would go nowhere, and its commands never come.
    if (utf8.front() == '$') throw bad("starts with $, which the broker keeps for itself");
    if (utf8.front() == '/' || utf8.back() == '/') throw bad("starts or ends with a slash");
    if (utf8.find("//") != std::string_view::npos) throw bad("has an empty level (//)");
}

MqttSettings mqttSettings(const SettingsList& settings, const std::filesystem::path& folder,
                          std::string_view stationName) {
    MqttSettings s;
    s.caFile = caBundlePath(folder, settings.value(keys::mqttCa.name));
    // The CA file is read first because its presence alone decides TLS, and with it the broker's
    // default port.
    s.broker = brokerAddress(settings.value(keys::mqttHost.name), !s.caFile.empty());
    s.login = cp1251ToUtf8(settings.value(keys::mqttLogin.name));
    s.password = cp1251ToUtf8(settings.value(keys::mqttPass.name));
    const std::string topic = settings.value(keys::mqttTopic.name);
    // The fallback is checked too, so a station name that breaks a topic rule is refused as
    // MQTT_topic.
    s.baseTopic = topic.empty() ? std::string(stationName) : cp1251ToUtf8(topic);
    checkTopicSetting(keys::mqttTopic.name, s.baseTopic);
    // Missing: the default prefix; there and empty: no discovery.
    s.discoveryPrefix = cp1251ToUtf8(valueOrDefault(settings, keys::mqttDiscovery));
    if (!s.discoveryPrefix.empty()) checkTopicSetting(keys::mqttDiscovery.name, s.discoveryPrefix);
    return s;
}

}  // namespace nembra
