// Every sensor of the list on the broker: the configs (parsed as JSON, field
// by field), the states in hundredths, and when each config goes out.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <regex>
#include <set>

#include "mqtt/sensor_entities.h"
#include "mqtt/station_view.h"

namespace nembra {
namespace {

// All tests here use the base "home/station", so every expected state and availability topic
// starts with it.
const Topics kTopics("home/station");
// The device every config embeds; its first field is the id found in config topics and in unique
// ids such as "nembra_0123456789ab_sensor_...".
const DeviceInfo kDevice{"nembra_0123456789ab", "nembra on host", "model", "1.1.0", "http://10.0.0.5:500/"};

// Records a failed expectation, with the payload, when the config is not valid JSON; the object
// returned is then empty, so the field checks fail as well.
QJsonObject parsed(const MqttMessage& config) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(config.payload), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << config.payload;
    return document.object();
}

// Reads a string member; a missing or non-string member reads as an empty string.
std::string text(const QJsonObject& object, const char* key) { return object.value(key).toString().toStdString(); }

// Builds a present reading with its second flag false, holding hundredths of a degree, of a
// percent and of the dew point; quantities not given stay empty.
SensorReading sensor(std::string name, std::string label, std::optional<std::int32_t> centiCelsius,
                     std::optional<std::int32_t> centiPercent = {}, std::optional<std::int32_t> centiDewPoint = {}) {
    return {std::move(name), std::move(label), true, false, centiCelsius, centiPercent, centiDewPoint};
}

// The object id is "sensor_<escaped name>_<quantity>" and serves the config topic and the unique
// id. The entity name is the label alone for temperature and the label plus the quantity
// otherwise. Humidity is in "%", and the dew point uses the temperature device class.
TEST(SensorConfig, OneEntityPerQuantityOfTheStationsDevice) {
    struct Case {
        std::string name, label;
        Quantity quantity;
        std::string objectId, entityName, deviceClass, unit;
    };
    // The last case shows the escaping: "_" becomes "_5f" and "." becomes "_2e", so
    // "platform_i2c.1" turns into "platform_5fi2c_2e1" while "-" stays as it is.
    const std::vector<Case> cases{
        {"w1-28-0316a279d6ff", "w1-28-0316a279d6ff", Quantity::Temperature, "sensor_w1-28-0316a279d6ff_temperature",
         "w1-28-0316a279d6ff", "temperature", "°C"},
        {"temper-1-4-internal", "Теплица \"юг\"", Quantity::Humidity, "sensor_temper-1-4-internal_humidity",
         "Теплица \"юг\" humidity", "humidity", "%"},
        {"temper-1-4-internal", "Теплица \"юг\"", Quantity::DewPoint, "sensor_temper-1-4-internal_dew_point",
         "Теплица \"юг\" dew point", "temperature", "°C"},
        {"hwmon-sht3x-platform_i2c.1-temp1", "a\\b", Quantity::Temperature,
         "sensor_hwmon-sht3x-platform_5fi2c_2e1-temp1_temperature", "a\\b", "temperature", "°C"},
    };
    // Today's temperature entity gives the device block all entities share.
    const QJsonObject stationDevice = parsed(discoveryConfigs(kTopics, "ha", kDevice).front())["device"].toObject();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objectId);
        const MqttMessage message = sensorConfig(kTopics, "ha", kDevice, c.name, c.label, c.quantity);
        EXPECT_EQ(message.topic, "ha/sensor/nembra_0123456789ab/" + c.objectId + "/config");
        const QJsonObject config = parsed(message);
        EXPECT_EQ(text(config, "name"), c.entityName);
        EXPECT_EQ(text(config, "unique_id"), "nembra_0123456789ab_" + c.objectId);
        // The state topic keeps the raw sensor name, unlike the escaped object id in the config
        // topic.
        EXPECT_EQ(text(config, "state_topic"),
                  "home/station/sensor/" + c.name + "/" + std::string(quantityName(c.quantity)));
        EXPECT_EQ(text(config, "device_class"), c.deviceClass);
        EXPECT_EQ(text(config, "unit_of_measurement"), c.unit);
        EXPECT_EQ(text(config, "state_class"), "measurement");
        // toInt(-1) makes a missing member read -1, so an absent precision cannot pass for the
        // expected 1.
        EXPECT_EQ(config["suggested_display_precision"].toInt(-1), 1);
        EXPECT_EQ(config["device"].toObject(), stationDevice);
        EXPECT_EQ(text(config, "availability_mode"), "all");
        // With mode "all" the entity is available only while both the station's topic and the
        // sensor's own topic say "online"; losing either one makes it unavailable.
        const QJsonArray availability = config["availability"].toArray();
        ASSERT_EQ(availability.size(), 2);
        EXPECT_EQ(text(availability[0].toObject(), "topic"), "home/station/availability");
        EXPECT_EQ(text(availability[1].toObject(), "topic"), "home/station/sensor/" + c.name + "/available");
        for (const auto& entry : availability) {
            EXPECT_EQ(text(entry.toObject(), "payload_available"), "online");
            EXPECT_EQ(text(entry.toObject(), "payload_not_available"), "offline");
        }
        EXPECT_FALSE(config.contains("availability_topic")) << "one form of availability, never both";
    }
}

TEST(SensorConfig, ObjectIdsKeepDistinctNamesDistinct) {
    // Names that differ only in "_", ".", "-", a written "_5f", case or a doubled underscore must
    // give distinct ids. Every id may hold only letters, digits, "_" and "-".
    const std::vector<std::string> names{"a_b", "a.b", "a-b", "a_5fb", "A_b", "a__b", "ab"};
    std::set<std::string> ids;
    for (const std::string& name : names) {
        const std::string id = objectIdText(name);
        EXPECT_TRUE(std::regex_match(id, std::regex("[A-Za-z0-9_-]+"))) << id;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), names.size());
}

// Letters, digits, ".", "_" and "-" are accepted. Refused are an empty name, slashes, the MQTT
// wildcards, spaces, non-ASCII letters, control characters and an embedded NUL.
TEST(SensorNames, OnlyTheStableAlphabetMakesTopicLevels) {
    for (const char* name : {"w1-28-0316a279d6ff", "hwmon-coretemp-platform_coretemp.0-temp1", "T", "a.b_c-D9"})
        EXPECT_TRUE(topicSafeSensorName(name)) << name;
    for (const std::string& name :
         std::vector<std::string>{"", "a/b", "a+", "#", "a b", "ä", "a\x01", std::string("a\0b", 3)})
        EXPECT_FALSE(topicSafeSensorName(name)) << name;
}

// Values are written from hundredths with trailing zeros dropped: 2125 gives "21.25", -5 gives
// "-0.05", 4550 gives "45.5" and 6000 gives "60". A present sensor's quantities come first, then
// "online". An absent sensor gets only "offline", and a name unsafe as a topic level gets no
// message at all.
TEST(SensorStates, HundredthsThenOnlineOrOfflineAlone) {
    struct Case {
        const char* what;
        SensorReading reading;
        std::vector<MqttMessage> expected;
    };
    SensorReading absent = sensor("t2", "t2", {});
    absent.present = false;
    const std::vector<Case> cases{
        {"temperature only",
         sensor("w1", "x", 2125),
         {{"b/sensor/w1/temperature", "21.25"}, {"b/sensor/w1/available", "online"}}},
        {"with humidity",
         sensor("t1", "x", -5, 4550, -1130),
         {{"b/sensor/t1/temperature", "-0.05"},
          {"b/sensor/t1/humidity", "45.5"},
          {"b/sensor/t1/dew_point", "-11.3"},
          {"b/sensor/t1/available", "online"}}},
        {"humidity alone",
         sensor("h", "x", {}, 6000),
         {{"b/sensor/h/humidity", "60"}, {"b/sensor/h/available", "online"}}},
        {"absent", absent, {{"b/sensor/t2/available", "offline"}}},
        {"a name no topic may hold", sensor("a/b", "x", 2000), {}},
        {"a wildcard", sensor("a+", "x", 2000), {}},
    };
    // Each case sends a one-sensor list under the base "b" and compares the whole sequence in
    // order.
    for (const Case& c : cases) EXPECT_EQ(sensorStateMessages(Topics("b"), {c.reading}), c.expected) << c.what;
}

// The sensors' messages come after the station's own states, so the earlier list stays a prefix;
// 100 hundredths prints as "1".
TEST(SensorStates, FollowTheStationsOwnStates) {
    StationView view;
    const std::vector<MqttMessage> before = stateMessages(kTopics, view);
    view.sensors = {sensor("w1", "x", 100)};
    std::vector<MqttMessage> expected = before;
    expected.push_back({"home/station/sensor/w1/temperature", "1"});
    expected.push_back({"home/station/sensor/w1/available", "online"});
    EXPECT_EQ(stateMessages(kTopics, view), expected);
}

// Keeps each config topic from its object id on, so
// "ha/sensor/nembra_0123456789ab/sensor_t1_temperature/config" becomes
// "sensor_t1_temperature/config".
std::vector<std::string> topicsOf(const std::vector<MqttMessage>& messages) {
    std::vector<std::string> topics;
    for (const MqttMessage& m : messages) topics.push_back(m.topic.substr(m.topic.find("/sensor_") + 1));
    return topics;
}

// announced remembers what was sent. due returns configs only for quantities not yet announced, or
// for all of a sensor's quantities when its label changed.
TEST(SensorAnnouncements, EachQuantityOnceShownAgainAfterALabelChangeOrANewConnection) {
    SensorAnnouncements announced;
    auto due = [&](const SensorList& sensors) { return topicsOf(announced.due(kTopics, "ha", kDevice, sensors)); };
    using Topics = std::vector<std::string>;
    SensorReading stick = sensor("t1", "Stick", 2000);
    SensorReading probe = sensor("w1", "Probe", {});
    probe.present = false;  // listed, never read yet: nothing to show
    // Only the stick's temperature goes out; the probe has no value yet, so it gets no config.
    EXPECT_EQ(due({stick, probe}), (Topics{"sensor_t1_temperature/config"}));
    // The same list again brings nothing new.
    EXPECT_EQ(due({stick, probe}), Topics{});
    stick.centiPercent = 5000;
    stick.centiDewPoint = 930;
    // New quantities of an already announced sensor go out alone, humidity before dew point.
    EXPECT_EQ(due({stick, probe}), (Topics{"sensor_t1_humidity/config", "sensor_t1_dew_point/config"}));
    // Unplugged: its entities stay (unavailable), none goes or comes.
    stick = sensor("t1", "Stick", {});
    stick.present = false;
    EXPECT_EQ(due({stick, probe}), Topics{});
    // A new label sends all three remembered quantities again, even though the sensor now has no
    // value.
    stick.label = "Greenhouse";
    EXPECT_EQ(due({stick, probe}),
              (Topics{"sensor_t1_temperature/config", "sensor_t1_humidity/config", "sensor_t1_dew_point/config"}));
    // forget clears the memory, so every known quantity goes out again.
    announced.forget();
    EXPECT_EQ(due({stick, probe}),
              (Topics{"sensor_t1_temperature/config", "sensor_t1_humidity/config", "sensor_t1_dew_point/config"}));
    // Names that cannot be a topic level are never announced, including one with an embedded NUL.
    EXPECT_EQ(due({sensor("a/b", "x", 1), sensor("#", "x", 1), sensor(std::string("a\0b", 3), "x", 1)}), Topics{});
}

}  // namespace
}  // namespace nembra

namespace nembra {
namespace {

// Tonight's frost outlook and the alerts' event topic.
TEST(FrostEntities, TheVerdictAsAColdBinarySensorAndTheMinimumAsATemperature) {
    // The verdict's binary sensor comes first and the minimum's temperature sensor second.
    const std::vector<MqttMessage> configs = frostConfigs(kTopics, "homeassistant", kDevice);
    ASSERT_EQ(configs.size(), 2u);
    EXPECT_EQ(configs[0].topic, "homeassistant/binary_sensor/nembra_0123456789ab/frost_tonight/config");
    const QJsonObject verdict = parsed(configs[0]);
    EXPECT_EQ(text(verdict, "device_class"), "cold");
    EXPECT_EQ(text(verdict, "state_topic"), "home/station/frost_tonight");
    EXPECT_EQ(text(verdict, "payload_on"), "ON");
    const QJsonObject minimum = parsed(configs[1]);
    EXPECT_EQ(text(minimum, "state_topic"), "home/station/frost_minimum");
    EXPECT_EQ(text(minimum, "unit_of_measurement"), "°C");
    EXPECT_EQ(text(minimum, "unique_id"), "nembra_0123456789ab_frost_minimum");

    StationView view;
    // Takes the last two state messages, which are where the frost states go once an outlook
    // exists.
    const auto last = [&] {
        const auto messages = stateMessages(kTopics, view);
        return std::vector<MqttMessage>(messages.end() - 2, messages.end());
    };
    EXPECT_EQ(stateMessages(kTopics, view).back().topic.find("frost"), std::string::npos);  // none before an outlook
    // With the first field empty the minimum goes out as "unknown", while the verdict still says
    // "ON".
    view.outlook = FrostOutlook{std::nullopt, std::nullopt, 200, true};
    EXPECT_EQ(last(), (std::vector<MqttMessage>{{"home/station/frost_tonight", "ON"},
                                                {"home/station/frost_minimum", "unknown"}}));
    // A first field of -45 hundredths prints as "-0.45".
    view.outlook = FrostOutlook{-45, 120, 200, true};
    EXPECT_EQ(last()[1], (MqttMessage{"home/station/frost_minimum", "-0.45"}));
}

TEST(FrostEntities, AnAlertIsOneJsonEvent) {
    // Quotes and a newline in the title and message must survive as valid JSON; priority and time
    // come back as numbers, not strings.
    const Alert alert{AlertKind::above, "w1-a", "Теплица \"above\"", "Теплица: 31.0 °C\nnow", 4, {"thermometer"}, 1700};
    const MqttMessage event = alertMessage(kTopics, alert);
    EXPECT_EQ(event.topic, "home/station/alert");
    const QJsonObject fields = parsed(event);
    EXPECT_EQ(text(fields, "kind"), "above");
    EXPECT_EQ(text(fields, "sensor"), "w1-a");
    EXPECT_EQ(text(fields, "title"), "Теплица \"above\"");
    EXPECT_EQ(text(fields, "message"), "Теплица: 31.0 °C\nnow");
    EXPECT_EQ(fields.value("priority").toInt(), 4);
    EXPECT_EQ(fields.value("time").toInteger(), 1700);
}

}  // namespace
}  // namespace nembra
