// A weather network's schedule on the station's clock: the first upload as
// soon as there is a reading, then one per interval whatever the answer, an
// hour's pause after a bad login, never an upload without a reading.
#include <gtest/gtest.h>

#include <deque>

#include "publish/network_target.h"
#include "publish/table_publisher.h"

namespace nembra {
namespace {

// A clock whose UTC seconds the test sets by hand; now() gives a default LocalTime, so only
// utcSeconds() drives the network's schedule here.
class UtcClock final : public Clock {
public:
    LocalTime now() const override { return {}; }
    std::int64_t utcSeconds() const override { return seconds; }
    std::atomic<std::int64_t> seconds{1797483109};
};

// Answers from a script (sent when it runs out) and keeps what it was sent.
class ScriptedNetwork final : public NetworkTarget {
public:
    // The lambda captures the test's lines vector by reference, so that vector must outlive the
    // network; every line the target tells is appended to it in order.
    ScriptedNetwork(const Clock& clock, std::vector<std::string>& lines, std::int64_t interval = 300)
        : NetworkTarget("uploading to Scripted at https://localhost:1", "Scripted", clock, interval,
                        [&lines](const std::string& line) { lines.push_back(line); }) {}
    // Calling stop() from the derived destructor runs it while answers and sent still exist.
    ~ScriptedNetwork() override { stop(); }

    // Consumed front first; once it is empty, every send answers sent with "success".
    std::deque<UploadOutcome> answers;
    std::vector<WeatherSample> sent;
    // When set, refusal() returns it, and the table keeps this target off with one line, as
    // ARefusalKeepsItOffWithOneLine checks.
    std::optional<std::string> refusing;

protected:
    // The sample is recorded before the answer is chosen, so sent holds every attempt, failed ones
    // included; the cancel flag is not looked at.
    UploadOutcome send(const WeatherSample& sample, const std::atomic<bool>&) override {
        sent.push_back(sample);
        if (answers.empty()) return {UploadResult::sent, "success"};
        UploadOutcome next = answers.front();
        answers.pop_front();
        return next;
    }
    std::optional<std::string> refusal() const override { return refusing; }
};

// Only the second entry's temperature, humidity (4500) and dew point (800) ever go out, as the
// first test shows; present=false marks that sensor absent.
SensorList shownAt(std::int32_t centi, bool present = true) {
    return {{"w1-28-0316a279d6ff", "garden", true, false, 1000, {}, {}},
            {"hid-0000-0003-A1", "hid-0000-0003-A1", present, true, centi, 4500, 800}};
}

class NetworkSchedules : public ::testing::Test {
protected:
    UtcClock clock;
    std::vector<std::string> lines;
    ScriptedNetwork network{clock, lines};
    std::atomic<bool> cancelled{false};

    // Steps once at each offset (seconds from now) and gives the offsets that uploaded.
    std::vector<int> uploadsAt(std::initializer_list<int> offsets) {
        // Offsets count from the clock at this call, not from the test's start: after
        // uploadsAt({0, 1}) the clock is start+1, so a later uploadsAt({2}) steps at start+3.
        const std::int64_t start = clock.seconds;
        std::vector<int> uploaded;
        for (int offset : offsets) {
            clock.seconds = start + offset;
            // step() returns true only for a step that uploaded.
            if (network.step(cancelled)) uploaded.push_back(offset);
        }
        return uploaded;
    }
};

TEST_F(NetworkSchedules, NothingGoesWithoutAReadingOfTheShownSensor) {
    EXPECT_EQ(uploadsAt({0, 1}), std::vector<int>{});  // no list yet
    network.onSensors(shownAt(2140, false));           // the shown sensor is absent
    EXPECT_EQ(uploadsAt({2}), std::vector<int>{});
    SensorList noTemperature = shownAt(0);
    // The shown sensor is present but has no temperature, which also holds the upload back.
    noTemperature[1].centiCelsius.reset();
    network.onSensors(noTemperature);
    EXPECT_EQ(uploadsAt({3}), std::vector<int>{});
    network.onSensors(shownAt(-1850));  // as soon as there is one, it goes
    EXPECT_EQ(uploadsAt({4}), std::vector<int>{4});
    ASSERT_EQ(network.sent.size(), 1u);
    EXPECT_EQ(network.sent[0].centiCelsius, -1850);
    EXPECT_EQ(network.sent[0].centiPercent, 4500);
    EXPECT_EQ(network.sent[0].centiDewPoint, 800);
    // The sample is stamped with the station clock at the step that sent it.
    EXPECT_EQ(network.sent[0].utcSeconds, clock.seconds);
}

TEST_F(NetworkSchedules, EveryOutcomeButABadLoginWaitsOneInterval) {
    network.onSensors(shownAt(2140));
    const std::int64_t start = clock.seconds;
    network.answers = {{UploadResult::sent, "success"},
                       {UploadResult::tooFast, "status 429"},
                       {UploadResult::failed, "request to https://localhost:1: timed out"},
                       {UploadResult::sent, "success"}};
    // Trace: 0 sends; 1 and 299 wait; 300 gets tooFast; 301 and 599 wait; 600 times out; 900
    // succeeds, so each answer but a bad login waits 300 s.
    EXPECT_EQ(uploadsAt({0, 1, 299, 300, 301, 599, 600, 899, 900}), (std::vector<int>{0, 300, 600, 900}));
    const TargetCounts counts = network.counts();
    // Only the uploads at 0 and 900 count as ok; tooFast and failed both count as failures.
    EXPECT_EQ(counts.ok, 2u);
    EXPECT_EQ(counts.failed, 2u);
    EXPECT_EQ(counts.lastSuccess, start + 900);  // on the station's clock
    // One line when it stops working, one when it works again.
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    // Only the first failure (the 429) is told; the timeout at 600 adds no line.
    EXPECT_EQ(lines[0], "Scripted failed: status 429 (tried again every 300 s; told again when it works)");
    EXPECT_EQ(lines[1], "Scripted: works again");
}

TEST_F(NetworkSchedules, ABadLoginPausesForAnHourWithOneLineEachTime) {
    network.onSensors(shownAt(2140));
    network.answers = {{UploadResult::badLogin, "INVALIDPASSWORDID"}, {UploadResult::badLogin, "INVALIDPASSWORDID"}};
    // Each bad login skips 300 and 3599; the next try is at 3600, then 7200, when the script is
    // empty and success is told once.
    EXPECT_EQ(uploadsAt({0, 300, 3599, 3600, 7199, 7200}), (std::vector<int>{0, 3600, 7200}));
    // Unlike other failures, every bad login is told again.
    EXPECT_EQ(lines, (std::vector<std::string>{"Scripted refused the login (INVALIDPASSWORDID): paused for an hour",
                                               "Scripted refused the login (INVALIDPASSWORDID): paused for an hour",
                                               "Scripted: works again"}));
}

TEST(NetworkInterval, NeverBelowTheNetworksMinimum) {
    const struct {
        const char* text;
        std::int64_t seconds;
    } cases[] = {{"", 300}, {"60", 300}, {"300", 300}, {"900", 900}, {"soon", 300}, {"-5", 300}};
    // Empty text, non-numbers, negatives and values below the minimum all give the minimum 300;
    // 900 is kept.
    for (const auto& c : cases) EXPECT_EQ(intervalSeconds(c.text, 300), c.seconds) << c.text;
}

TEST(NetworkTargetInTable, RunsOnItsOwnWorkerAndIsPassedByTheRounds) {
    UtcClock clock;
    std::vector<std::string> lines;
    auto target = std::make_unique<ScriptedNetwork>(clock, lines, 60);
    // The reference is taken before ownership moves into the slot; it stays valid while the
    // publisher owns the target.
    ScriptedNetwork& network = *target;
    // A 5 ms poll lets the worker notice new sensors quickly.
    network.setPollPeriod(std::chrono::milliseconds(5));
    std::vector<PublishSlot> slots;
    slots.push_back({"scripted", std::move(target)});
    TablePublisher publisher(std::move(slots), [&lines](const std::string& line) { lines.push_back(line); });
    const std::atomic<bool> cancelled{false};
    publisher.start(cancelled);
    EXPECT_TRUE(publisher.anyOn());

    // The table's own rounds pass this target by; it uploads from its worker once sensors arrive.
    publisher.publishRound(21, cancelled);  // the 30.1 s round leaves it alone
    publisher.onSensors(shownAt(2140));
    // Waits up to 400 × 5 ms, 2 s in all, for the worker's first success.
    for (int i = 0; i < 400 && network.counts().ok == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(network.counts().ok, 1u);
    // A network target's start line carries its own interval, 60 s here, where table targets show
    // the round's 30.1 s.
    EXPECT_EQ(lines.at(0), "uploading to Scripted at https://localhost:1 every 60 s");
}

TEST(NetworkTargetInTable, ARefusalKeepsItOffWithOneLine) {
    UtcClock clock;
    std::vector<std::string> lines;
    auto target = std::make_unique<ScriptedNetwork>(clock, lines);
    target->refusing = "Station_latitude and Station_longitude must be set";
    std::vector<PublishSlot> slots;
    slots.push_back({"scripted", std::move(target)});
    TablePublisher publisher(std::move(slots), [&lines](const std::string& line) { lines.push_back(line); });
    // The refusal is told as "<name> stays off: <reason>" and no start line follows.
    publisher.start(std::atomic<bool>{false});
    EXPECT_FALSE(publisher.anyOn());
    EXPECT_EQ(lines,
              std::vector<std::string>{"Scripted stays off: Station_latitude and Station_longitude must be set"});
}

}  // namespace
}  // namespace nembra
