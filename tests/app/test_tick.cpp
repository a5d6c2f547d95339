/*
 * Exercises three timing pieces. TickSchedule counts calls into refresh and publish turns, and
 * Ticker's stop waits for a tick in progress. PublishWorker's offer refuses a round while one
 * runs, and its stop raises the cancel flag that a round polls. An exception in a round leaves the
 * worker ready for the next. Waits are bounded polling loops, so a broken worker fails an
 * expectation instead of hanging.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/publish_worker.h"
#include "app/tick_schedule.h"
#include "app/ticker.h"

using namespace nembra;
using namespace std::chrono_literals;

// 602 calls cover two publish turns; refreshes number 602 / 11 = 54 by integer division, the last
// at call 594.
TEST(TickSchedule, RefreshEvery11thAndPublishEvery301stCall) {
    TickSchedule schedule;
    std::vector<int> refreshes, publishes;
    for (int call = 1; call <= 602; ++call) {
        auto due = schedule.advance();
        if (due.refresh) refreshes.push_back(call);
        if (due.publish) publishes.push_back(call);
    }
    EXPECT_EQ(refreshes.front(), 11);
    EXPECT_EQ(refreshes[1], 22);
    EXPECT_EQ(refreshes.size(), 602u / 11);
    EXPECT_EQ(publishes, (std::vector<int>{301, 602}));
}

TEST(Ticker, StopWaitsForTheTickInProgress) {
    Ticker ticker;
    std::atomic<bool> inTick{false}, finished{false};
    ticker.start(1ms, [&] {
        inTick = true;
        std::this_thread::sleep_for(50ms);
        finished = true;
    });
    while (!inTick) std::this_thread::yield();
    // stop is called while the callback sleeps its 50 ms; finished can only be true if stop waited
    // for the tick to end.
    ticker.stop();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(ticker.running());
}

TEST(PublishWorker, SkipsARoundWhileOneRuns) {
    PublishWorker worker;
    std::atomic<bool> release{false};
    std::atomic<int> rounds{0};
    EXPECT_TRUE(worker.offer([&](const std::atomic<bool>& cancelled) {
        ++rounds;
        while (!release && !cancelled) std::this_thread::sleep_for(1ms);
    }));
    // Refused because the first round is still spinning until release is set.
    EXPECT_FALSE(worker.offer([&](const std::atomic<bool>&) { ++rounds; }));
    release = true;
    // offer keeps being refused until the first round sees release and returns; about a second of
    // retries at most.
    for (int i = 0; i < 1000 && !worker.offer([&](const std::atomic<bool>&) { ++rounds; }); ++i)
        std::this_thread::sleep_for(1ms);
    // The accepted round runs on the worker's thread, so rounds is awaited before stop ends the
    // worker.
    for (int i = 0; i < 1000 && rounds < 2; ++i) std::this_thread::sleep_for(1ms);
    worker.stop();
    EXPECT_EQ(rounds.load(), 2);
}

TEST(PublishWorker, StopCancelsARunningRound) {
    PublishWorker worker;
    std::atomic<bool> started{false}, sawCancel{false};
    worker.offer([&](const std::atomic<bool>& cancelled) {
        started = true;
        while (!cancelled) std::this_thread::sleep_for(1ms);
        sawCancel = true;
    });
    while (!started) std::this_thread::yield();
    worker.stop();
    EXPECT_TRUE(sawCancel);
    // After stop the worker takes no new rounds.
    EXPECT_FALSE(worker.offer([](const std::atomic<bool>&) {}));
}

TEST(PublishWorker, AnErrorInARoundDoesNotStopTheWorker) {
    PublishWorker worker;
    // A throwing round; the retry loop below succeeds only once the worker has finished with it
    // and is free again.
    worker.offer([](const std::atomic<bool>&) { throw std::runtime_error("network down"); });
    std::atomic<bool> ran{false};
    for (int i = 0; i < 1000 && !worker.offer([&](const std::atomic<bool>&) { ran = true; }); ++i)
        std::this_thread::sleep_for(1ms);
    for (int i = 0; i < 1000 && !ran; ++i) std::this_thread::sleep_for(1ms);
    worker.stop();
    EXPECT_TRUE(ran);
}
