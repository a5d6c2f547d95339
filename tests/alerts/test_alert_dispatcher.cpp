// The dispatcher with scripted channels: onAlert never waits, a failing
// channel is retried with a backoff and said once per streak, a hanging one
// delays no other, the queue is bounded, and the destructor ends every
// hanging send at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "alerts/alert_dispatcher.h"
#include "core/errors.h"

namespace nembra {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;

// Records what it is given; fails while `failing`; while `hanging`, waits
// until cancelled.
class ScriptedChannel final : public AlertChannel {
public:
    explicit ScriptedChannel(const char* name) : name_(name) {}
    const char* name() const override { return name_; }
    void send(const Alert& alert, const std::atomic<bool>& cancelled) override {
        // `attempts` counts a send before it hangs or fails, so tests can see that it started. A
        // hang polls `cancelled` every millisecond, so a cancel ends it almost at once.
        ++attempts;
        while (hanging && !cancelled) std::this_thread::sleep_for(1ms);
        // Throws before recording, so a failed attempt leaves the titles unchanged.
        if (failing) throw NetworkError(std::string(name_) + ": refused");
        std::lock_guard guard(mutex);
        titles.push_back(alert.title);
        // Notifies while the lock is held, which wakes waitFor.
        arrived.notify_all();
    }
    bool waitFor(std::size_t count, std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(mutex);
        // The predicate form also returns true when the titles arrived before the wait began.
        return arrived.wait_for(lock, limit, [&] { return titles.size() >= count; });
    }
    std::vector<std::string> received() {
        std::lock_guard guard(mutex);
        return titles;
    }

    std::atomic<bool> failing{false};
    std::atomic<bool> hanging{false};
    std::atomic<int> attempts{0};

private:
    const char* name_;
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> titles;
};

Alert titled(const std::string& title) {
    Alert alert;
    alert.title = title;
    return alert;
}

// Counts change just after the channel returns: wait for them.
bool eventually(const std::function<bool()>& holds) {
    // Up to 500 tries 10 ms apart, about 5 s, then one last check.
    for (int i = 0; i < 500 && !holds(); ++i) std::this_thread::sleep_for(10ms);
    return holds();
}

struct TwoChannels {
    // The third timing value bounds each queue, as the drop test shows with 3.
    explicit TwoChannels(DispatchTiming timing = {0.05, 0.2, 32}) {
        auto a = std::make_unique<ScriptedChannel>("push");
        auto b = std::make_unique<ScriptedChannel>("webhook");
        // The raw pointers are taken before ownership moves to the dispatcher and stay valid only
        // while it lives.
        push = a.get();
        webhook = b.get();
        std::vector<std::unique_ptr<AlertChannel>> channels;
        channels.push_back(std::move(a));
        channels.push_back(std::move(b));
        dispatcher = std::make_unique<AlertDispatcher>(std::move(channels), timing);
    }
    ScriptedChannel* push;
    ScriptedChannel* webhook;
    std::unique_ptr<AlertDispatcher> dispatcher;
};

TEST(AlertDispatcher, EveryChannelGetsEveryAlertInOrderAndCountsIt) {
    TwoChannels s;
    for (const char* title : {"one", "two", "three"}) s.dispatcher->onAlert(titled(title));
    ASSERT_TRUE(s.push->waitFor(3));
    ASSERT_TRUE(s.webhook->waitFor(3));
    // The sent counts change just after a send returns, so waitFor alone is not enough before
    // reading them.
    ASSERT_TRUE(eventually(
        [&] { return s.dispatcher->counts()[0].counts.sent == 3 && s.dispatcher->counts()[1].counts.sent == 3; }));
    EXPECT_EQ(s.push->received(), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(s.webhook->received(), s.push->received());
    const auto counts = s.dispatcher->counts();
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0].name, "push");
    // Three sent and nothing else for each channel.
    EXPECT_EQ(counts[0].counts, (ChannelCounts{3, 0, 0}));
    EXPECT_EQ(counts[1].counts, (ChannelCounts{3, 0, 0}));
}

TEST(AlertDispatcher, OnAlertReturnsAtOnceWhileAChannelHangsAndTheDestructorEndsIt) {
    auto s = std::make_unique<TwoChannels>();
    s->push->hanging = true;
    s->dispatcher->onAlert(titled("first"));
    while (s->push->attempts == 0) std::this_thread::sleep_for(1ms);
    // Timing starts only once the hanging send is under way, so the next alerts queue behind it.
    const auto start = std::chrono::steady_clock::now();
    // One hundred alerts exceed the queue of 32, yet each onAlert must still return at once.
    for (int i = 0; i < 100; ++i) s->dispatcher->onAlert(titled("more"));
    // counts() must not wait on the hanging worker either.
    s->dispatcher->counts();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    const auto stop = std::chrono::steady_clock::now();
    // Destroying the fixture destroys the dispatcher, which must cancel the hanging send to finish
    // in time.
    s.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - stop, 5s);
}

// Each channel has its own worker: while either one hangs in its first
// send, the other gets every alert at once.
TEST(AlertDispatcher, AHangingChannelDelaysNoOther) {
    for (const bool pushHangs : {true, false}) {
        SCOPED_TRACE(pushHangs ? "push hangs" : "webhook hangs");
        auto s = std::make_unique<TwoChannels>();
        ScriptedChannel* hanging = pushHangs ? s->push : s->webhook;
        ScriptedChannel* working = pushHangs ? s->webhook : s->push;
        hanging->hanging = true;
        s->dispatcher->onAlert(titled("one"));
        // One attempt means the hanging send has started.
        ASSERT_TRUE(eventually([&] { return hanging->attempts == 1; }));
        for (const char* title : {"two", "three"}) s->dispatcher->onAlert(titled(title));
        ASSERT_TRUE(working->waitFor(3));  // the hanging one never ends by itself
        EXPECT_EQ(working->received(), (std::vector<std::string>{"one", "two", "three"}));
        // Still one: the blocked worker starts no other send.
        EXPECT_EQ(hanging->attempts, 1);
        EXPECT_TRUE(hanging->received().empty());
        ASSERT_TRUE(eventually([&] { return s->dispatcher->counts()[pushHangs ? 1 : 0].counts.sent == 3; }));
        // The hanging channel counts nothing, since its send neither finished nor failed.
        EXPECT_EQ(s->dispatcher->counts()[pushHangs ? 0 : 1].counts, (ChannelCounts{}));
    }
}

// Both channels hang: the destructor cancels both sends together.
TEST(AlertDispatcher, TheDestructorEndsEveryHangingSendAtOnce) {
    auto s = std::make_unique<TwoChannels>();
    s->push->hanging = true;
    s->webhook->hanging = true;
    s->dispatcher->onAlert(titled("stuck"));
    ASSERT_TRUE(eventually([&] { return s->push->attempts == 1 && s->webhook->attempts == 1; }));
    const auto stop = std::chrono::steady_clock::now();
    s->dispatcher.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - stop, 5s);
}

TEST(AlertDispatcher, AFailingChannelIsRetriedSaidOncePerStreakAndTheOtherGoesOn) {
    TwoChannels s({0.05, 0.1, 32});
    s.push->failing = true;
    // Captures stderr so the messages about the failing channel can be counted.
    testing::internal::CaptureStderr();
    s.dispatcher->onAlert(titled("kept"));
    ASSERT_TRUE(s.webhook->waitFor(1));
    // Four or more failed attempts show that the channel is retried, while the messages below show
    // that it is reported only once.
    ASSERT_TRUE(eventually([&] { return s.dispatcher->counts()[0].counts.failed >= 4; }));
    s.push->failing = false;
    ASSERT_TRUE(s.push->waitFor(1));
    ASSERT_TRUE(eventually([&] { return s.dispatcher->counts()[0].counts.sent == 1; }));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.push->received(), std::vector<std::string>{"kept"});  // not lost, not doubled
    EXPECT_THAT(err, HasSubstr("alerts: push failed, trying again in 0 s and later: push: refused"));
    EXPECT_THAT(err, HasSubstr("alerts: push works again"));
    // Exactly two lines: one for the whole failing streak and one for its end.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_EQ(err.find("webhook"), std::string::npos) << err;
    const auto counts = s.dispatcher->counts();
    EXPECT_GE(counts[0].counts.failed, 4u);
    EXPECT_EQ(counts[0].counts.sent, 1u);
    EXPECT_EQ(counts[1].counts, (ChannelCounts{1, 0, 0}));
}

TEST(AlertDispatcher, AFullQueueDropsTheOldestAndSaysHowManyWhenItWorksAgain) {
    // With a queue bound of 3, the five alerts leave only c, d and e for the failing push channel.
    TwoChannels s({0.02, 0.02, 3});
    s.push->failing = true;
    testing::internal::CaptureStderr();
    for (const char* title : {"a", "b", "c", "d", "e"}) s.dispatcher->onAlert(titled(title));
    // The webhook works and may keep up or drop too: it ends with the last.
    ASSERT_TRUE(eventually([&] { return !s.webhook->received().empty() && s.webhook->received().back() == "e"; }));
    // The push has its own worker: let it fail once before it works again.
    ASSERT_TRUE(eventually([&] { return s.dispatcher->counts()[0].counts.failed >= 1; }));
    // The channel recovers only after at least one failure, so the recovery message below is sure
    // to appear.
    s.push->failing = false;
    ASSERT_TRUE(s.push->waitFor(3));
    ASSERT_TRUE(eventually([&] { return s.dispatcher->counts()[0].counts.sent == 3; }));
    const std::string err = testing::internal::GetCapturedStderr();
    // "a" and "b" were dropped as the oldest, matching the dropped count of 2.
    EXPECT_EQ(s.push->received(), (std::vector<std::string>{"c", "d", "e"}));
    EXPECT_EQ(s.dispatcher->counts()[0].counts.dropped, 2u);
    EXPECT_THAT(err, HasSubstr("push works again; 2 older alerts were dropped meanwhile"));
}

TEST(ChannelHealth, WaitsDoubleToTheLongestAndAWorkingAttemptStartsOver) {
    // The waits start at 30 and double up to 1800, as the loop below shows.
    ChannelHealth health("push", 30, 1800);
    std::vector<double> waits;
    for (int i = 0; i < 9; ++i) {
        health.failedAt(1000, "down");
        waits.push_back(health.nextAttempt() - 1000);
    }
    EXPECT_EQ(waits, (std::vector<double>{30, 60, 120, 240, 480, 960, 1800, 1800, 1800}));
    // The last failure at 1000 with a wait of 1800 makes the channel due at 2800.
    EXPECT_FALSE(health.dueAt(2799));
    EXPECT_TRUE(health.dueAt(2800));
    // The first success after a failing streak reports a recovery; a second success does not.
    EXPECT_TRUE(health.succeeded());
    EXPECT_FALSE(health.succeeded());
    // A failure after the recovery starts a new streak: it returns a report, and its wait restarts
    // at 30 from time 0.
    EXPECT_TRUE(health.failedAt(0, "down").has_value());
    EXPECT_EQ(health.nextAttempt(), 30);
}

}  // namespace
}  // namespace nembra
