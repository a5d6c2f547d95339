#include "mqtt/broker_settings.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "core/cp1251.h"
#include "core/errors.h"

namespace nembra {

namespace {

// ":" only ever reaches here inside brackets: an IPv6 address.
bool isHostNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == ':';
}

// "[::1]:8883" -> "::1", "8883"; "host:1883" -> "host", "1883"; "host" -> "host", nothing.
std::pair<std::string_view, std::optional<std::string_view>> splitHostPort(std::string_view setting) {
    if (setting.starts_with('[')) {
        const auto close = setting.find(']');
        if (close == std::string_view::npos) throw ConvertError("MQTT_host: no closing bracket");
        const auto rest = setting.substr(close + 1);
        if (rest.empty()) return {setting.substr(1, close - 1), std::nullopt};
        if (!rest.starts_with(':')) throw ConvertError("MQTT_host: text after the address");
        return {setting.substr(1, close - 1), rest.substr(1)};
    }
    const auto colon = setting.find(':');
    if (colon == std::string_view::npos) return {setting, std::nullopt};
    return {setting.substr(0, colon), setting.substr(colon + 1)};
}

std::uint16_t portNumber(std::string_view text) {
    const bool digits = !text.empty() && text.size() <= 5 && std::all_of(text.begin(), text.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    const int port = digits ? std::stoi(std::string(text)) : 0;
    if (port < 1 || port > 65535)
        throw ConvertError("MQTT_host: '" + std::string(text) + "' is not a port from 1 to 65535");
    return static_cast<std::uint16_t>(port);
}

}  // namespace

std::string BrokerAddress::text() const {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

BrokerAddress brokerAddress(std::string_view setting, bool tls) {
    const auto [host, port] = splitHostPort(setting);
    if (!std::all_of(host.begin(), host.end(), isHostNameCharacter))
        throw ConvertError("MQTT_host: '" + std::string(host) + "' is not a host name");
    BrokerAddress address;
    address.host = host.empty() ? "localhost" : std::string(host);
    address.port = port ? portNumber(*port) : (tls ? kMqttTlsPort : kMqttPort);
    return address;
}

void checkTopicSetting(std::string_view name, std::string_view utf8) {
    const auto bad = [&](const char* why) {
        return ConvertError(std::string(name) + ": '" + std::string(utf8) + "' " + why);
    };
    if (utf8.empty()) throw bad("is empty");
    if (utf8.find_first_of(std::string_view("+#\0", 3)) != std::string_view::npos)
        throw bad("holds a wildcard (+ or #) or a NUL");
    if (utf8.front() == '/' || utf8.back() == '/') throw bad("starts or ends with a slash");
}

MqttSettings mqttSettings(const SettingsList& settings, const std::filesystem::path& folder,
                          std::string_view stationName) {
    MqttSettings s;
    const std::string ca = settings.value("MQTT_ca");
    // A relative path is taken in the station's folder; "/" keeps an absolute one as it is.
    s.caFile = ca.empty() ? std::string() : (folder / ca).string();
    s.broker = brokerAddress(settings.value("MQTT_host"), !s.caFile.empty());
    s.login = cp1251ToUtf8(settings.value("MQTT_login"));
    s.password = cp1251ToUtf8(settings.value("MQTT_pass"));
    const std::string topic = settings.value("MQTT_topic");
    s.baseTopic = topic.empty() ? std::string(stationName) : cp1251ToUtf8(topic);
    checkTopicSetting("MQTT_topic", s.baseTopic);
    // Absent: the default prefix; present and empty: no discovery.
    const bool hasDiscovery = std::any_of(settings.entries().begin(), settings.entries().end(), [](const auto& e) {
        const auto eq = e.find('=');
        return eq != std::string::npos && equalsIgnoreCaseCp1251(std::string_view(e).substr(0, eq), "MQTT_discovery");
    });
    s.discoveryPrefix = hasDiscovery ? cp1251ToUtf8(settings.value("MQTT_discovery")) : kDefaultDiscoveryPrefix;
    if (!s.discoveryPrefix.empty()) checkTopicSetting("MQTT_discovery", s.discoveryPrefix);
    return s;
}

}  // namespace nembra
