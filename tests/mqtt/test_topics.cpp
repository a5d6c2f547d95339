#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "core/cp1251.h"
#include "mqtt/discovery.h"
#include "mqtt/station_name.h"
#include "mqtt/topics.h"
#include "weather/forecast.h"

namespace nembra {
namespace {

TEST(StationName, StableAndDifferentPerMachineAndFolder) {
    const std::string name = stationName("4c2d9f0e6b1a4a7c8e5f3d2c1b0a9f8e", "/opt/nembra");
    EXPECT_TRUE(std::regex_match(name, std::regex("nembra_[0-9a-f]{12}"))) << name;
    // Pinned: a new name would orphan every entity a home-automation system made from the old one.
    EXPECT_EQ(name, stationName("4c2d9f0e6b1a4a7c8e5f3d2c1b0a9f8e", "/opt/nembra"));
    EXPECT_EQ(name, "nembra_a7624b506e9d");
    EXPECT_NE(name, stationName("4c2d9f0e6b1a4a7c8e5f3d2c1b0a9f8f", "/opt/nembra"));
    EXPECT_NE(name, stationName("4c2d9f0e6b1a4a7c8e5f3d2c1b0a9f8e", "/opt/nembra2"));
    EXPECT_NE(stationName("ab", "c"), stationName("a", "bc"));
}

TEST(Topics, EveryCommandTopicNamesItsSwitch) {
    const Topics topics("home/station");
    for (const SwitchKind kind : {SwitchKind::Output, SwitchKind::Hold})
        for (int channel = 0; channel < kSwitchChannels; ++channel) {
            const SwitchTarget target{kind, channel};
            EXPECT_EQ(topics.commandTarget(topics.switchCommand(target)), target) << topics.switchCommand(target);
            EXPECT_EQ(topics.commandTarget(topics.switchState(target)), std::nullopt);
        }
    EXPECT_EQ(topics.switchCommand({SwitchKind::Output, 3}), "home/station/output/3/set");
    EXPECT_EQ(topics.switchState({SwitchKind::Hold, 7}), "home/station/hold/7");
}

TEST(Topics, LookalikesNameNoSwitch) {
    const Topics topics("base");
    for (const char* topic :
         {"base/output/8/set", "base/output/-1/set", "base/output/03/set", "base/output/3", "base/hold/x/set",
          "other/output/3/set", "base/output/3/set/x", "base/output//set", "base/Output/3/set", "base/output/3/SET"})
        EXPECT_EQ(topics.commandTarget(topic), std::nullopt) << topic;
}

TEST(Topics, FiltersCoverEveryCommandTopic) {
    const std::vector<std::string> filters = Topics("b/s").commandFilters();
    EXPECT_EQ(filters, (std::vector<std::string>{"b/s/output/+/set", "b/s/hold/+/set"}));
}

TEST(SwitchPayload, OnlyOnAndOffExactly) {
    EXPECT_EQ(switchPayload("ON"), true);
    EXPECT_EQ(switchPayload("OFF"), false);
    for (const char* payload : {"on", "Off", "ON ", " OFF", "", "1", "0", "true", "ONOFF"})
        EXPECT_EQ(switchPayload(payload), std::nullopt) << payload;
    EXPECT_EQ(switchPayload(std::string_view("ON\0", 3)), std::nullopt);
}

TEST(StateMessages, WhatTheStationShowsInUtf8) {
    StationView view;
    view.temperature = -5;
    view.sensorStatus = std::string("датчик активен"_cp);
    view.moduleStatus = std::string("удален HID: Модуль (Serial=M-1)"_cp);
    view.t13 = 2;
    view.t21 = -1;
    view.outputs = {0, 1, 2, 0, 0, 0, 0, 9};  // any digit above 0 is on, as in checkS
    view.holds = {0, 0, 1, 0, 0, 0, 0, 0};
    const std::vector<MqttMessage> m = stateMessages(Topics("t"), view);
    ASSERT_EQ(m.size(), 4u + 16u);
    EXPECT_EQ(m[0], (MqttMessage{"t/temperature", "-5"}));
    EXPECT_EQ(m[1], (MqttMessage{"t/thermometer_status", "датчик активен"}));
    EXPECT_EQ(m[2], (MqttMessage{"t/module_status", "удален HID: Модуль (Serial=M-1)"}));
    EXPECT_EQ(m[3], (MqttMessage{"t/forecast", cp1251ToUtf8(frostForecast(2, -1))}));
    EXPECT_EQ(m[4], (MqttMessage{"t/output/0", "OFF"}));
    EXPECT_EQ(m[5], (MqttMessage{"t/hold/0", "OFF"}));
    EXPECT_EQ(m[6], (MqttMessage{"t/output/1", "ON"}));
    EXPECT_EQ(m[8], (MqttMessage{"t/output/2", "ON"}));
    EXPECT_EQ(m[9], (MqttMessage{"t/hold/2", "ON"}));
    EXPECT_EQ(m[18], (MqttMessage{"t/output/7", "ON"}));
}

TEST(SentStates, OnlyChangesGoOutUntilForgotten) {
    const Topics topics("t");
    SentStates sent(std::chrono::hours(1));
    const SentStates::Clock::time_point now{};
    StationView view;
    EXPECT_EQ(sent.due(stateMessages(topics, view), now).size(), 20u);
    EXPECT_TRUE(sent.due(stateMessages(topics, view), now).empty());
    view.temperature = 3;
    view.outputs[3] = 1;
    view.outputs[4] = 0;  // unchanged
    EXPECT_EQ(sent.due(stateMessages(topics, view), now),
              (std::vector<MqttMessage>{{"t/temperature", "3"}, {"t/output/3", "ON"}}));
    view.outputs[3] = 2;  // still on
    EXPECT_TRUE(sent.due(stateMessages(topics, view), now).empty());
    sent.forget();
    EXPECT_EQ(sent.due(stateMessages(topics, view), now).size(), 20u);
}

TEST(SentStates, TheTemperatureGoesOutAgainOnceAMinuteChangedOrNot) {
    using namespace std::chrono_literals;
    const Topics topics("t");
    SentStates sent(60s);
    const SentStates::Clock::time_point start{1h};
    StationView view;
    const std::vector<MqttMessage> temperature{{"t/temperature", "0"}};
    EXPECT_EQ(sent.due(stateMessages(topics, view), start).size(), 20u);
    EXPECT_EQ(sent.refreshDue(), start + 60s);
    EXPECT_TRUE(sent.due(stateMessages(topics, view), start + 59s).empty());
    EXPECT_EQ(sent.due(stateMessages(topics, view), start + 60s), temperature);
    // A change restarts the minute.
    view.temperature = -4;
    EXPECT_EQ(sent.due(stateMessages(topics, view), start + 90s).size(), 1u);
    EXPECT_TRUE(sent.due(stateMessages(topics, view), start + 149s).empty());
    view.outputs[0] = 1;  // another state's change leaves the minute as it is
    EXPECT_EQ(sent.due(stateMessages(topics, view), start + 149s), (std::vector<MqttMessage>{{"t/output/0", "ON"}}));
    EXPECT_EQ(sent.due(stateMessages(topics, view), start + 150s), (std::vector<MqttMessage>{{"t/temperature", "-4"}}));
    // A new connection sends everything at once.
    sent.forget();
    EXPECT_EQ(sent.refreshDue(), SentStates::Clock::time_point{});
}

TEST(JsonString, EscapesQuotesBackslashesAndControls) {
    EXPECT_EQ(jsonString("plain °C"), "\"plain °C\"");
    EXPECT_EQ(jsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(jsonString(std::string("\n\t\x01\x1f", 4)), "\"\\u000a\\u0009\\u0001\\u001f\"");
}

TEST(Discovery, OneConfigPerEntityAllOfOneDevice) {
    const Topics topics("home/\"station\"");
    const DeviceInfo device{"nembra_0123456789ab", "nembra on host", "model", "1.1.0"};
    const std::vector<MqttMessage> configs = discoveryConfigs(topics, "homeassistant", device);
    ASSERT_EQ(configs.size(), 20u);
    std::set<std::string> configTopics;
    for (const MqttMessage& c : configs) {
        configTopics.insert(c.topic);
        EXPECT_TRUE(std::regex_match(c.topic, std::regex("homeassistant/(sensor|switch)/nembra_0123456789ab/"
                                                         "[a-z0-9_]+/config")))
            << c.topic;
        // Topics with quotes stay valid JSON.
        EXPECT_NE(c.payload.find("\"availability_topic\":\"home/\\\"station\\\"/availability\""), std::string::npos)
            << c.payload;
        EXPECT_NE(c.payload.find("\"device\":{\"identifiers\":[\"nembra_0123456789ab\"]"), std::string::npos);
    }
    EXPECT_EQ(configTopics.size(), configs.size());
    EXPECT_EQ(configs[0].topic, "homeassistant/sensor/nembra_0123456789ab/temperature/config");
    EXPECT_NE(configs[0].payload.find("\"unit_of_measurement\":\"°C\""), std::string::npos);
    EXPECT_EQ(configs[4 + 3].topic, "homeassistant/switch/nembra_0123456789ab/output_3/config");
    EXPECT_NE(configs[4 + 3].payload.find("\"command_topic\":\"home/\\\"station\\\"/output/3/set\""),
              std::string::npos);
}

}  // namespace
}  // namespace nembra
