#include <gtest/gtest.h>

#include "mqtt/station_name.h"
#include "mqtt/takeover_watch.h"

namespace nembra {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

// One connection: how long it lasted, then the pause before the next one.
struct Connection {
    std::chrono::milliseconds lasted;
    std::chrono::seconds pauseAfter;
};

struct Case {
    const char* name;
    std::vector<Connection> connections;
    int toldAt;                    // the connection whose end says "takeover", or -1
    std::vector<long> longPauses;  // pause() after each end, 0 for none
};

TEST(TakeoverWatch, OnlyShortConnectionsInARowAreATakeover) {
    const Case cases[] = {
        {"dropped at once, three times", {{200ms, 1s}, {300ms, 2s}, {4900ms, 4s}}, 2, {0, 0, 120}},
        {"a long one breaks the row", {{1s, 1s}, {1s, 1s}, {5s, 1s}, {1s, 1s}, {1s, 1s}}, -1, {0, 0, 0, 0, 0}},
        {"restarted broker: one short drop", {{2h, 1s}, {1s, 1s}, {10min, 1s}}, -1, {0, 0, 0}},
        {"pauses grow to ten minutes and the line is not repeated",
         {{1s, 1s}, {1s, 1s}, {1s, 1s}, {1s, 1s}, {1s, 1s}, {1s, 1s}, {1s, 1s}},
         2,
         {0, 0, 120, 240, 480, 600, 600}},
        {"the other clone gone: back to usual",
         {{1s, 1s}, {1s, 1s}, {1s, 1s}, {1h, 1s}, {1s, 1s}},
         2,
         {0, 0, 120, 0, 0}},
    };
    for (const Case& c : cases) {
        TakeoverWatch watch;
        TimePoint now{};
        int toldAt = -1;
        std::vector<long> pauses;
        for (std::size_t i = 0; i < c.connections.size(); ++i) {
            watch.connected(now);
            now += c.connections[i].lasted;
            if (watch.ended(now)) {
                EXPECT_EQ(toldAt, -1) << c.name << ": told twice";
                toldAt = static_cast<int>(i);
            }
            pauses.push_back(watch.pause().value_or(0s).count());
            now += c.connections[i].pauseAfter;
        }
        EXPECT_EQ(toldAt, c.toldAt) << c.name;
        EXPECT_EQ(pauses, c.longPauses) << c.name;
    }
}

TEST(TakeoverWatch, AFailedAttemptIsNoConnection) {
    TakeoverWatch watch;
    TimePoint now{};
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(watch.ended(now += 1s));  // refused: never connected
    EXPECT_FALSE(watch.pause());
}

TEST(StationName, StableAndOwnPerMachineFolderAndTopic) {
    const std::string base = stationName("0123abcd", "/opt/nembra");
    EXPECT_EQ(base, stationName("0123abcd", "/opt/nembra"));
    EXPECT_EQ(base, stationName("0123abcd", "/opt/nembra", ""));  // no topic set: the name stations had so far
    EXPECT_EQ(base.size(), 7u + 12u);
    // A clone (same machine id and folder) gets a name of its own from its MQTT_topic.
    for (const std::string& other :
         {stationName("0123abcd", "/opt/nembra2"), stationName("0123abce", "/opt/nembra"),
          stationName("0123abcd", "/opt/nembra", "barn"), stationName("0123abcd", "/opt/nembra", "shed")})
        EXPECT_NE(base, other) << other;
    EXPECT_NE(stationName("0123abcd", "/opt/nembra", "barn"), stationName("0123abcd", "/opt/nembra", "shed"));
}

}  // namespace
}  // namespace nembra
