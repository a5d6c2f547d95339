// The recorder's thread: a minute is written once it is over (the tick
// wakes it), the rest at the end, and a failing store is told once and
// tried again, but at the end it says what is lost.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "history/recorder.h"
#include "history/utc_clock.h"

namespace nembra {
namespace {

using namespace std::chrono_literals;

// Takes the batches the recorder writes; fails the first `failures` of them.
class BatchLog {
public:
    explicit BatchLog(int failures = 0) : failures_(failures) {}

    void write(const WriteBatch& batch) {
        std::lock_guard guard(mutex_);
        if (failures_ > 0) {
            --failures_;
            changed_.notify_all();
            throw std::runtime_error("disk full");
        }
        for (const MinuteRow& row : batch.minutes) rows_.push_back(row);
        changed_.notify_all();
    }

    // The rows written once there are `count` of them, within a few seconds.
    std::vector<MinuteRow> rowsOnce(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 10s, [&] { return rows_.size() >= count; });
        return rows_;
    }

    int failuresLeft() {
        std::lock_guard guard(mutex_);
        return failures_;
    }

    std::vector<MinuteRow> rows() {
        std::lock_guard guard(mutex_);
        return rows_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int failures_;
    std::vector<MinuteRow> rows_;
};

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override { test::useKyivTime(); }

    static constexpr std::int64_t t0 = 1711825140;  // a minute's start
    test::UtcClock clock{t0 + 10};
    std::vector<std::string> warnings;  // the recorder's thread, read after it ended
};

TEST_F(RecorderTest, AMinuteIsWrittenOnceOverAndTheOpenOneAtTheEnd) {
    BatchLog log;
    {
        Recorder recorder(
            clock, 3650, [&](const WriteBatch& b) { log.write(b); },
            [&](const std::string& line) { warnings.push_back(line); });
        recorder.addReading(-3);
        recorder.addReading(4);
        std::this_thread::sleep_for(1500ms);
        EXPECT_TRUE(log.rows().empty()) << "the minute is not over";
        clock.set(t0 + 60);
        recorder.onTick();
        recorder.addReading(1);
        EXPECT_EQ(log.rowsOnce(1), (std::vector<MinuteRow>{{t0, -3, 4, 4, 2}}));
    }
    EXPECT_EQ(log.rows(), (std::vector<MinuteRow>{{t0, -3, 4, 4, 2}, {t0 + 60, 1, 1, 1, 1}}));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(RecorderTest, AFailingStoreIsToldOnceAndItsMinutesComeLater) {
    BatchLog log(3);
    {
        Recorder recorder(
            clock, 3650, [&](const WriteBatch& b) { log.write(b); },
            [&](const std::string& line) { warnings.push_back(line); });
        // The start's upkeep fails, then the batches of the next two minutes.
        const auto failuresDownTo = [&](int left) {
            for (int i = 0; i < 100 && log.failuresLeft() > left; ++i) std::this_thread::sleep_for(50ms);
            return log.failuresLeft();
        };
        ASSERT_EQ(failuresDownTo(2), 2);
        for (int minute = 0; minute < 2; ++minute) {
            recorder.addReading(minute);
            clock.set(t0 + 60 * (minute + 1));
            recorder.onTick();
            ASSERT_EQ(failuresDownTo(1 - minute), 1 - minute);
        }
        recorder.addReading(2);
        clock.set(t0 + 180);
        recorder.onTick();
        EXPECT_EQ(log.rowsOnce(3).size(), 3u) << "the two failed minutes with the third";
        recorder.addReading(3);
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "disk full; the readings wait in memory and are tried again every minute");
    EXPECT_EQ(log.rows().size(), 4u);
}

TEST_F(RecorderTest, AFinalWriteThatFailsSaysHowManyMinutesAreLost) {
    BatchLog log(1000);
    {
        Recorder recorder(
            clock, 3650, [&](const WriteBatch& b) { log.write(b); },
            [&](const std::string& line) { warnings.push_back(line); });
        for (int i = 0; i < 100 && log.failuresLeft() == 1000; ++i) std::this_thread::sleep_for(50ms);
        recorder.addReading(1);
        clock.set(t0 + 60);
        recorder.addReading(2);
    }
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "disk full; the readings wait in memory and are tried again every minute",
                            "disk full; at the shutdown, 2 minutes of readings are lost",
                        }));
}

}  // namespace
}  // namespace nembra

namespace nembra {
namespace {

// A posted task runs on the recorder's thread at once, not at the next
// minute, and one posted just before the end still runs, before the last
// batch; a failing one is told like a failed write.
TEST_F(RecorderTest, PostedTasksRunSoonOnTheRecordersThreadAndBeforeTheLastBatch) {
    std::mutex mutex;
    std::condition_variable ran;
    std::vector<std::string> order;  // under mutex
    auto note = [&](const std::string& what) {
        std::lock_guard guard(mutex);
        order.push_back(what);
        ran.notify_all();
    };
    const std::thread::id caller = std::this_thread::get_id();
    {
        Recorder recorder(
            clock, 3650,
            [&](const WriteBatch& b) {
                if (!b.minutes.empty()) note("batch of " + std::to_string(b.minutes.size()));
            },
            [&](const std::string& line) { warnings.push_back(line); });
        recorder.addReading(5);
        recorder.post([&] { note(std::this_thread::get_id() == caller ? "on the caller" : "first"); });
        {
            std::unique_lock lock(mutex);
            EXPECT_TRUE(ran.wait_for(lock, 5s, [&] { return !order.empty(); })) << "waited for the next minute";
        }
        recorder.post([] { throw std::runtime_error("disk full"); });
        recorder.post([&] { note("last"); });
    }
    EXPECT_EQ(order, (std::vector<std::string>{"first", "last", "batch of 1"}));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("disk full", 0), 0u) << warnings[0];
}

}  // namespace
}  // namespace nembra
