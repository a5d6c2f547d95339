/*
 * Checks ReconnectBackoff, which returns the pause before the next attempt after each failure and
 * starts again at one second only after a connection lasting at least kSteady.
 */
#include <gtest/gtest.h>

#include "mqtt/reconnect_backoff.h"

namespace nembra {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

TEST(ReconnectBackoff, DoublesFromOneSecondToAMinute) {
    ReconnectBackoff backoff;
    TimePoint now{};
    std::vector<long> pauses;
    // Each pause is added to now before the next failure; doubling stops at 60 s, so 32 is
    // followed by 60, not 64.
    for (int i = 0; i < 9; ++i) {
        const auto pause = backoff.failed(now);
        pauses.push_back(pause.count());
        now += pause;
    }
    EXPECT_EQ(pauses, (std::vector<long>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
}

TEST(ReconnectBackoff, OnlyASteadyConnectionStartsTheRowAgain) {
    ReconnectBackoff backoff;
    TimePoint now{};
    for (int i = 0; i < 4; ++i) backoff.failed(now);  // next pause: 16 s
    backoff.connected(now);
    EXPECT_EQ(backoff.failed(now + 5s), 16s);  // accepted, then dropped at once: no fresh start
    backoff.connected(now + 30s);
    EXPECT_EQ(backoff.failed(now + 30s + ReconnectBackoff::kSteady), 1s);
    EXPECT_EQ(backoff.failed(now + 200s), 2s);
}

}  // namespace
}  // namespace nembra
