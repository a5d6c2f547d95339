/*
 * Checks the station's topic layout and what is published on it. stationName derives a fixed id
 * from the machine id and the folder. Topics builds the state and command topics and maps an
 * incoming command topic back to its switch. stateMessages turns a StationView into an ordered
 * list of messages in UTF-8, and SentStates::due cuts that list down to changes plus a timed
 * temperature refresh, with forget() sending everything again. TodaysCaptures decides when the
 * frost forecast is known, and discoveryConfigs with outputConfigs build Home Assistant config
 * payloads whose strings go through jsonString.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "core/cp1251.h"
#include "mqtt/discovery.h"
#include "mqtt/station_name.h"
#include "mqtt/todays_captures.h"
#include "mqtt/topics.h"
#include "weather/forecast.h"

namespace nembra {
namespace {

TEST(StationName, StableAndDifferentPerMachineAndFolder) {
    const std::string name = stationName("4c2d9f0e6b1a4a7c8e5f3d2c1b0a9f8e", "/opt/nembra");
    // The name is "nembra_" followed by 12 lowercase hex digits.
    EXPECT_TRUE(std::regex_match(name, std::regex("nembra_[0-9a-f]{12}"))) << name;
    // Pinned: a new name would orphan every entity a home-automation system made from the old one.
    EXPECT_EQ(name, stationName("4c2d9f0e6b1a4a7c8e5f3d2c1b0a9f8e", "/opt/nembra"));
    EXPECT_EQ(name, "nembra_a7624b506e9d");
    // A single different character in the machine id, or a different folder, gives another name.
    EXPECT_NE(name, stationName("4c2d9f0e6b1a4a7c8e5f3d2c1b0a9f8f", "/opt/nembra"));
    EXPECT_NE(name, stationName("4c2d9f0e6b1a4a7c8e5f3d2c1b0a9f8e", "/opt/nembra2"));
    // Machine id and folder are combined so that moving a character across their boundary still
    // changes the name.
    EXPECT_NE(stationName("ab", "c"), stationName("a", "bc"));
}

// For every channel of both kinds, the command topic maps back to its own target while the state
// topic maps to none, so a state topic is never read as a command.
TEST(Topics, EveryCommandTopicNamesItsSwitch) {
    const Topics topics("home/station");
    for (const SwitchKind kind : {SwitchKind::Output, SwitchKind::Hold})
        for (int channel = 0; channel < kSwitchChannels; ++channel) {
            const SwitchTarget target{kind, channel};
            EXPECT_EQ(topics.commandTarget(topics.switchCommand(target)), target) << topics.switchCommand(target);
            EXPECT_EQ(topics.commandTarget(topics.switchState(target)), std::nullopt);
        }
    // Commands go to "<base>/<kind>/<channel>/set" and states to "<base>/<kind>/<channel>".
    EXPECT_EQ(topics.switchCommand({SwitchKind::Output, 3}), "home/station/output/3/set");
    EXPECT_EQ(topics.switchState({SwitchKind::Hold, 7}), "home/station/hold/7");
}

// Only an exact match counts. Channel 8, a negative channel, a leading zero, an empty, missing or
// extra level, another base and any change of case all name no switch.
TEST(Topics, LookalikesNameNoSwitch) {
    const Topics topics("base");
    for (const char* topic :
         {"base/output/8/set", "base/output/-1/set", "base/output/03/set", "base/output/3", "base/hold/x/set",
          "other/output/3/set", "base/output/3/set/x", "base/output//set", "base/Output/3/set", "base/output/3/SET"})
        EXPECT_EQ(topics.commandTarget(topic), std::nullopt) << topic;
}

// One "+" filter per kind covers every channel; commandTarget then reads the channel from each
// incoming topic.
TEST(Topics, FiltersCoverEveryCommandTopic) {
    const std::vector<std::string> filters = Topics("b/s").commandFilters();
    EXPECT_EQ(filters, (std::vector<std::string>{"b/s/output/+/set", "b/s/hold/+/set"}));
}

// The whole payload is compared: case, spaces and any extra byte, even a NUL kept in a 3-byte
// view, make it neither on nor off.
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
    view.sensorPresent = view.readingSeen = true;
    view.forecastKnown = true;
    view.sensorStatus = std::string("датчик активен"_cp);
    view.moduleStatus = std::string("удален HID: Модуль (Serial=M-1)"_cp);
    view.t13 = 2;
    view.t21 = -1;
    view.outputs = {0, 1, 2, 0, 0, 0, 0, 9};  // any digit above 0 is on, as in checkS
    view.holds = {0, 0, 1, 0, 0, 0, 0, 0};
    // Five station messages come first (temperature, its availability, the two statuses, the
    // forecast), then each channel's output and hold in turn. Output n sits at 5 + 2n and hold n
    // at 6 + 2n, so output 7 is m[19].
    const std::vector<MqttMessage> m = stateMessages(Topics("t"), view);
    ASSERT_EQ(m.size(), 5u + 16u);
    EXPECT_EQ(m[0], (MqttMessage{"t/temperature", "-5"}));
    EXPECT_EQ(m[1], (MqttMessage{"t/temperature/available", "online"}));
    EXPECT_EQ(m[2], (MqttMessage{"t/thermometer_status", "датчик активен"}));
    EXPECT_EQ(m[3], (MqttMessage{"t/module_status", "удален HID: Модуль (Serial=M-1)"}));
    // The forecast text is frostForecast(t13, t21) converted from CP1251, here frostForecast(2,
    // -1).
    EXPECT_EQ(m[4], (MqttMessage{"t/forecast", cp1251ToUtf8(frostForecast(2, -1))}));
    EXPECT_EQ(m[5], (MqttMessage{"t/output/0", "OFF"}));
    EXPECT_EQ(m[6], (MqttMessage{"t/hold/0", "OFF"}));
    EXPECT_EQ(m[7], (MqttMessage{"t/output/1", "ON"}));
    EXPECT_EQ(m[9], (MqttMessage{"t/output/2", "ON"}));
    EXPECT_EQ(m[10], (MqttMessage{"t/hold/2", "ON"}));
    EXPECT_EQ(m[19], (MqttMessage{"t/output/7", "ON"}));
}

// A temperature of 0 would go into Home Assistant's statistics as 0 °C, a
// forecast from t13 = t21 = 0 would say frost: neither is published.
TEST(StateMessages, NoInventedTemperatureOrForecast) {
    // The temperature goes out only when the sensor is present and a reading was seen; otherwise
    // only "offline" appears. The forecast reads "unknown" unless forecastKnown is set.
    const struct {
        const char* what;
        bool present, seen, forecastKnown;
        std::vector<MqttMessage> head;  // the messages before the module status
    } cases[] = {
        {"no thermometer", false, false, false, {{"t/temperature/available", "offline"}, {"t/thermometer_status", ""}}},
        {"plugged in, no report yet",
         true,
         false,
         false,
         {{"t/temperature/available", "offline"}, {"t/thermometer_status", ""}}},
        {"the report of one since unplugged",
         false,
         true,
         false,
         {{"t/temperature/available", "offline"}, {"t/thermometer_status", ""}}},
        {"reporting",
         true,
         true,
         true,
         {{"t/temperature", "0"}, {"t/temperature/available", "online"}, {"t/thermometer_status", ""}}},
    };
    for (const auto& c : cases) {
        StationView view;
        view.sensorPresent = c.present;
        view.readingSeen = c.seen;
        view.forecastKnown = c.forecastKnown;
        const std::vector<MqttMessage> m = stateMessages(Topics("t"), view);
        EXPECT_EQ(std::vector<MqttMessage>(m.begin(), m.begin() + c.head.size()), c.head) << c.what;
        // The module status follows the head, so the forecast is one place further on.
        const MqttMessage forecast = m[c.head.size() + 1];
        EXPECT_EQ(forecast, (MqttMessage{"t/forecast",
                                         c.forecastKnown ? cp1251ToUtf8(frostForecast(0, 0)) : std::string("unknown")}))
            << c.what;
    }
}

// The forecast is known only once, on the same day, a refresh with a reading was seen in the 13:00
// minute and in the 21:00 minute. It then stays known until midnight. A later start, a 21:00
// refresh without a reading followed by 21:01, or a missed 13:00 all leave it unknown. A second
// refresh in the same 21:00 minute that has a reading still counts.
TEST(TodaysCaptures, TheForecastIsKnownOnlyFromBothOfTodaysCapturesOfARealReading) {
    // Only day, hour and minute vary; every time is 30 s into its minute.
    auto at = [](int day, int hour, int minute) { return LocalTime{2024, 3, day, hour, minute, 30, 0}; };
    TodaysCaptures captures;
    EXPECT_FALSE(captures.onRefresh(at(5, 12, 59), true));
    EXPECT_FALSE(captures.onRefresh(at(5, 13, 0), true));
    EXPECT_FALSE(captures.onRefresh(at(5, 20, 59), true));
    EXPECT_TRUE(captures.onRefresh(at(5, 21, 0), true));
    EXPECT_TRUE(captures.onRefresh(at(5, 23, 59), false));  // made; a later loss changes nothing
    EXPECT_FALSE(captures.onRefresh(at(6, 0, 0), true));    // a new day, yesterday's captures
    EXPECT_FALSE(captures.onRefresh(at(6, 21, 0), true));   // started after 13:00: no 13:00 capture today
    EXPECT_FALSE(captures.onRefresh(at(7, 13, 0), true));
    EXPECT_FALSE(captures.onRefresh(at(7, 21, 0), false));  // the last refresh of 21:00 had no reading
    EXPECT_FALSE(captures.onRefresh(at(7, 21, 1), true));
    EXPECT_FALSE(captures.onRefresh(at(8, 13, 0), true));
    EXPECT_FALSE(captures.onRefresh(at(8, 21, 0), false));
    EXPECT_TRUE(captures.onRefresh(at(8, 21, 0), true));  // a later refresh of the minute captured one
}

// due remembers the last payload per topic. The first call sends all 21 messages, a repeat sends
// none, and only changed payloads go out after that. Outputs 1 and 2 both read "ON", so moving
// from one to the other sends nothing.
TEST(SentStates, OnlyChangesGoOutUntilForgotten) {
    const Topics topics("t");
    SentStates sent(std::chrono::hours(1), topics.temperature());
    const SentStates::Clock::time_point now{};
    StationView view;
    view.sensorPresent = view.readingSeen = true;
    EXPECT_EQ(sent.due(stateMessages(topics, view), now).size(), 21u);
    EXPECT_TRUE(sent.due(stateMessages(topics, view), now).empty());
    view.temperature = 3;
    view.outputs[3] = 1;
    view.outputs[4] = 0;  // unchanged
    EXPECT_EQ(sent.due(stateMessages(topics, view), now),
              (std::vector<MqttMessage>{{"t/temperature", "3"}, {"t/output/3", "ON"}}));
    view.outputs[3] = 2;  // still on
    EXPECT_TRUE(sent.due(stateMessages(topics, view), now).empty());
    sent.forget();
    EXPECT_EQ(sent.due(stateMessages(topics, view), now).size(), 21u);
}

// With a 60 s refresh the temperature goes out again 60 s after it last went out, changed or not.
// It goes out at the start, due again at +60. A change at +90 moves the next refresh to +150, and
// at +149 an output change goes out alone. After forget(), refreshDue returns the earliest time
// point, which is already past.
TEST(SentStates, TheTemperatureGoesOutAgainOnceAMinuteChangedOrNot) {
    using namespace std::chrono_literals;
    const Topics topics("t");
    SentStates sent(60s, topics.temperature());
    // Starting at 1 h keeps every time used later than the time point forget() leaves behind.
    const SentStates::Clock::time_point start{1h};
    StationView view;
    view.sensorPresent = view.readingSeen = true;
    const std::vector<MqttMessage> temperature{{"t/temperature", "0"}};
    EXPECT_EQ(sent.due(stateMessages(topics, view), start).size(), 21u);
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

TEST(SentStates, AnUnknownTemperatureIsNotRefreshedAndGoesOutAgainWhenKnown) {
    using namespace std::chrono_literals;
    const Topics topics("t");
    SentStates sent(60s, topics.temperature());
    const SentStates::Clock::time_point start{1h};
    StationView view;
    view.sensorPresent = view.readingSeen = true;
    view.temperature = 4;
    sent.due(stateMessages(topics, view), start);
    view.sensorPresent = view.readingSeen = false;  // unplugged: the bridge forgets the report
    EXPECT_EQ(sent.due(stateMessages(topics, view), start + 1s),
              (std::vector<MqttMessage>{{"t/temperature/available", "offline"}}));
    // Nothing to refresh: the network thread must not wake for it.
    EXPECT_EQ(sent.refreshDue(), SentStates::Clock::time_point::max());
    // Even an hour later nothing goes out: an absent temperature is never refreshed.
    EXPECT_TRUE(sent.due(stateMessages(topics, view), start + 1h).empty());
    // Back with the same value: it goes out again before "online" (a reader may have expired it).
    view.sensorPresent = true;
    // A present sensor without a reading still sends nothing; the temperature needs readingSeen as
    // well.
    EXPECT_TRUE(sent.due(stateMessages(topics, view), start + 2h).empty()) << "no report since plugged in";
    view.readingSeen = true;
    EXPECT_EQ(sent.due(stateMessages(topics, view), start + 2h),
              (std::vector<MqttMessage>{{"t/temperature", "4"}, {"t/temperature/available", "online"}}));
    // The refresh minute counts from when the temperature went out again.
    EXPECT_EQ(sent.refreshDue(), start + 2h + 60s);
}

TEST(JsonString, EscapesQuotesBackslashesAndControls) {
    EXPECT_EQ(jsonString("plain °C"), "\"plain °C\"");
    EXPECT_EQ(jsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(jsonString(std::string("\n\t\x01\x1f", 4)), "\"\\u000a\\u0009\\u0001\\u001f\"");
}

// A plain substring search, so members are matched as serialized text, including their order and
// the absence of spaces.
bool has(const std::string& payload, const std::string& member) { return payload.find(member) != std::string::npos; }

TEST(Discovery, OneConfigPerEntityAllOfOneDevice) {
    // Quotes in the base topic check that every topic written into the JSON is escaped.
    const Topics topics("home/\"station\"");
    const DeviceInfo device{"nembra_0123456789ab", "nembra on host", "model", "1.1.0", "http://10.0.0.5:500/"};
    std::vector<MqttMessage> configs = discoveryConfigs(topics, "homeassistant", device);
    // Four sensors and one hold switch per channel.
    ASSERT_EQ(configs.size(), 4u + 8u);
    for (int channel = 0; channel < kSwitchChannels; ++channel)
        for (const MqttMessage& m : outputConfigs(topics, "homeassistant", device, channel, channel % 2))
            if (!m.payload.empty()) configs.push_back(m);
    ASSERT_EQ(configs.size(), 4u + 8u + 8u);
    std::set<std::string> configTopics;
    for (const MqttMessage& c : configs) {
        configTopics.insert(c.topic);
        EXPECT_TRUE(std::regex_match(c.topic, std::regex("homeassistant/(sensor|switch|button)/nembra_0123456789ab/"
                                                         "[a-z0-9_]+/config")))
            << c.topic;
        // Topics with quotes stay valid JSON.
        EXPECT_TRUE(has(c.payload, "\"topic\":\"home/\\\"station\\\"/availability\"") ||
                    has(c.payload, "\"availability_topic\":\"home/\\\"station\\\"/availability\""))
            << c.payload;
        EXPECT_TRUE(has(c.payload,
                        "\"device\":{\"identifiers\":[\"nembra_0123456789ab\"],\"name\":\"nembra on "
                        "host\",\"manufacturer\":\"nembra\",\"model\":\"model\",\"sw_version\":\"1.1.0\","
                        "\"configuration_url\":\"http://10.0.0.5:500/\"}"))
            << c.payload;
        EXPECT_TRUE(has(c.payload, "\"origin\":{\"name\":\"nembra\",\"sw_version\":\"1.1.0\"}")) << c.payload;
    }
    // No two configs share a topic.
    EXPECT_EQ(configTopics.size(), configs.size());
}

// The unique ids Home Assistant already keeps the entities under stay as
// they were; each output has one entity, a switch while held, a button
// (a new id) while not.
TEST(Discovery, EntitiesKeepTheirIdsAndEachOutputHasOneOfItsKind) {
    const Topics topics("b");
    const DeviceInfo device{"n", "nembra on host", "model", "1.1.0", ""};
    // fixed holds the four sensors in order, then the holds by channel, so hold 6 sits at index 4
    // + 6.
    const std::vector<MqttMessage> fixed = discoveryConfigs(topics, "ha", device);
    const struct {
        std::size_t index;
        const char* topic;
        std::vector<std::string> members;
    } sensors[] = {
        {0,
         "ha/sensor/n/temperature/config",
         {"\"unique_id\":\"n_temperature\"", "\"state_topic\":\"b/temperature\"",
          "\"availability\":[{\"topic\":\"b/availability\",\"payload_available\":\"online\",\"payload_not_"
          "available\":\"offline\"},{\"topic\":\"b/temperature/available\",\"payload_available\":\"online\","
          "\"payload_not_available\":\"offline\"}],\"availability_mode\":\"all\"",
          "\"unit_of_measurement\":\"°C\"", "\"expire_after\":180"}},
        {1,
         "ha/sensor/n/thermometer_status/config",
         {"\"unique_id\":\"n_thermometer_status\"", "\"entity_category\":\"diagnostic\""}},
        {2, "ha/sensor/n/module_status/config", {"\"unique_id\":\"n_module_status\""}},
        {3,
         "ha/sensor/n/forecast/config",
         {"\"unique_id\":\"n_forecast\"", "\"value_template\":\"{{ None if value == 'unknown' else value }}\""}},
        {4 + 6,
         "ha/switch/n/hold_6/config",
         {"\"unique_id\":\"n_hold_6\"", "\"command_topic\":\"b/hold/6/set\"", "\"entity_category\":\"config\""}},
    };
    for (const auto& e : sensors) {
        EXPECT_EQ(fixed[e.index].topic, e.topic);
        for (const std::string& member : e.members) EXPECT_TRUE(has(fixed[e.index].payload, member)) << member;
    }
    // The temperature's own availability list replaces the single topic; Home Assistant refuses both.
    EXPECT_FALSE(has(fixed[0].payload, "availability_topic"));
    // An empty configuration URL leaves the member out entirely.
    EXPECT_FALSE(has(fixed[0].payload, "configuration_url")) << "none known";

    const std::vector<MqttMessage> held = outputConfigs(topics, "ha", device, 3, true);
    ASSERT_EQ(held.size(), 2u);
    // An empty payload on the button's config topic removes that entity in Home Assistant
    // discovery, so a held output keeps only its switch.
    EXPECT_EQ(held[0], (MqttMessage{"ha/button/n/pulse_3/config", ""}));
    EXPECT_EQ(held[1].topic, "ha/switch/n/output_3/config");
    for (const char* member : {"\"unique_id\":\"n_output_3\"", "\"name\":\"Output 3\"",
                               "\"state_topic\":\"b/output/3\"", "\"command_topic\":\"b/output/3/set\""})
        EXPECT_TRUE(has(held[1].payload, member)) << member;

    const std::vector<MqttMessage> pulsed = outputConfigs(topics, "ha", device, 3, false);
    ASSERT_EQ(pulsed.size(), 2u);
    // A pulsed output is the other way round: the switch config is emptied and the button is sent.
    EXPECT_EQ(pulsed[0], (MqttMessage{"ha/switch/n/output_3/config", ""}));
    EXPECT_EQ(pulsed[1].topic, "ha/button/n/pulse_3/config");
    // A press sends what the switch's ON sends.
    for (const char* member : {"\"unique_id\":\"n_pulse_3\"", "\"name\":\"Output 3\"",
                               "\"command_topic\":\"b/output/3/set\"", "\"payload_press\":\"ON\""})
        EXPECT_TRUE(has(pulsed[1].payload, member)) << member;
    EXPECT_FALSE(has(pulsed[1].payload, "state_topic")) << "a button has no state";
}

}  // namespace
}  // namespace nembra
