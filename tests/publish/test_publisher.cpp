/*
 * Tests for the table publisher, which starts its upload targets in table order, runs each publish
 * round through the ones that came on, and reports per-target counts. Each ScriptedTarget writes
 * its starts and uploads into a log it shares with the publisher's told lines, so a single vector
 * shows the order across targets and messages. Table builds the slots, keeps raw pointers to
 * targets the slots own, and hands the slots to a TablePublisher whose told lines are prefixed
 * "told: ". Further tests cover TargetHealth, which decides which round outcome gets a line, and
 * the table of target switches read from settings.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/errors.h"
#include "core/settings.h"
#include "publish/table_publisher.h"
#include "publish/target_health.h"
#include "publish/targets/targets_table.h"

namespace nembra {
namespace {

// Set by hand: the publisher's tests date the successful rounds with it.
class FixedClock final : public Clock {
public:
    LocalTime now() const override { return {}; }
    std::int64_t utcSeconds() const override { return seconds; }
    std::atomic<std::int64_t> seconds{1797483109};
};

// It is const, so its seconds never change and every success in these tests carries the same time.
const FixedClock kClock;

// A target that plays a script and writes what it was asked into a log the
// test shares with the other targets, so the order across targets shows.
class ScriptedTarget final : public UploadTarget {
public:
    // on makes start() return true, off return false, and fails throws NetworkError after logging.
    enum class Start { on, off, fails };

    // The publisher builds its lines from this description, as in "sending to ftp every 30.1 s".
    ScriptedTarget(std::string name, std::vector<std::string>& log, Start start = Start::on)
        : UploadTarget("sending to " + name, kClock), name_(std::move(name)), log_(log), start_(start) {}

    std::vector<bool> failures;                  // the rounds that throw, in order; the rest succeed
    std::atomic<bool>* cancelOnRound = nullptr;  // raised during the round, when set

    // The log entry comes before the throw, so a failing start still shows in the log.
    bool start(const std::atomic<bool>&) override {
        log_.push_back("start " + name_);
        if (start_ == Start::fails) throw NetworkError("no route to " + name_);
        return start_ == Start::on;
    }

protected:
    // The cancel flag is raised before the failure is decided, so a round can both cancel and
    // throw.
    void upload(std::int32_t temp, const std::atomic<bool>&) override {
        log_.push_back(name_ + " " + std::to_string(temp));
        if (cancelOnRound) *cancelOnRound = true;
        // rounds_ counts calls: with failures {true, true, false}, calls 0 and 1 throw, call 2 and
        // any after the vector's end succeed.
        const bool fail = rounds_ < failures.size() && failures[rounds_];
        ++rounds_;
        if (fail) throw NetworkError("timeout at " + name_);
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
    Start start_;
    std::size_t rounds_ = 0;
};

struct Table {
    std::vector<std::string> log;  // the targets' calls and the told lines, in order
    std::vector<PublishSlot> slots;
    std::vector<ScriptedTarget*> targets;  // owned by the slots

    // The pointer stays valid after the unique_ptr moves into slots, since the target itself does
    // not move; the reference lets a test set failures.
    ScriptedTarget& add(const std::string& name, ScriptedTarget::Start start = ScriptedTarget::Start::on) {
        auto target = std::make_unique<ScriptedTarget>(name, log, start);
        targets.push_back(target.get());
        slots.push_back({name, std::move(target)});
        return *targets.back();
    }
    // A null target is a switched-off slot: never started, but still reported as off.
    void addSwitchedOff(const std::string& name) { slots.push_back({name, nullptr}); }

    // Slots are moved out, so each Table can build one publisher; the lambda captures this, so the
    // Table must outlive it.
    TablePublisher publisher() {
        return TablePublisher(std::move(slots), [this](const std::string& line) { log.push_back("told: " + line); });
    }
};

// false means the cancel flag is never raised.
const std::atomic<bool> kRunning{false};

TEST(TablePublisher, StartsInTableOrderThenTellsTheTargetsThatAreOn) {
    Table table;
    table.add("blog", ScriptedTarget::Start::off);  // a login that found no home page
    table.addSwitchedOff("weather");
    table.add("ftp");
    TablePublisher publisher = table.publisher();
    publisher.start(kRunning);
    // blog says no, weather is never started, and only ftp, the one target that came on, gets a
    // line after all starts.
    EXPECT_EQ(table.log, (std::vector<std::string>{"start blog", "start ftp", "told: sending to ftp every 30.1 s"}));
    EXPECT_TRUE(publisher.anyOn());

    table.log.clear();
    publisher.publishRound(-7, kRunning);
    // The round's temperature, -7, goes only to the target that is on.
    EXPECT_EQ(table.log, (std::vector<std::string>{"ftp -7"}));

    const std::vector<TargetReport> reports = publisher.reports();
    ASSERT_EQ(reports.size(), 3u);
    // Reports follow table order and include the off and switched-off slots.
    const std::pair<const char*, bool> expected[] = {{"blog", false}, {"weather", false}, {"ftp", true}};
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].name, expected[i].first);
        EXPECT_EQ(reports[i].on, expected[i].second) << reports[i].name;
        EXPECT_EQ(reports[i].counts.ok, expected[i].second ? 1u : 0u) << reports[i].name;
    }
}

TEST(TablePublisher, AFailedStartEndsTheStartUpWithoutTellingAnything) {
    Table table;
    table.add("blog", ScriptedTarget::Start::fails);
    table.add("ftp");
    TablePublisher publisher = table.publisher();
    // The throw leaves start(): ftp is never started, nothing is on and nothing is told.
    EXPECT_THROW(publisher.start(kRunning), NetworkError);
    EXPECT_EQ(table.log, (std::vector<std::string>{"start blog"}));
    EXPECT_FALSE(publisher.anyOn());
}

TEST(TablePublisher, NothingIsOnWhenEveryStartSaysNo) {
    Table table;
    table.add("blog", ScriptedTarget::Start::off);
    table.addSwitchedOff("ftp");
    TablePublisher publisher = table.publisher();
    publisher.start(kRunning);
    EXPECT_FALSE(publisher.anyOn());
    // With nothing on, a round calls no upload.
    publisher.publishRound(3, kRunning);
    EXPECT_EQ(table.log, (std::vector<std::string>{"start blog"}));
}

// Each target fails and recovers on its own; a failure never holds up the
// target after it, and each change is told once.
TEST(TablePublisher, FailuresAreCountedToldOnceAndDoNotStopTheRound) {
    Table table;
    table.add("blog").failures = {true, true, false};
    table.add("ftp").failures = {false, true};
    TablePublisher publisher = table.publisher();
    publisher.start(kRunning);
    table.log.clear();
    // Round 1: blog fails and is told, ftp succeeds; round 2: both fail, only ftp's first failure
    // is told; round 3: both recover, each told once.
    for (int temp = 1; temp <= 3; ++temp) publisher.publishRound(temp, kRunning);
    EXPECT_EQ(table.log, (std::vector<std::string>{
                             "blog 1",
                             "told: sending to blog failed: timeout at blog (tried again every round; told again "
                             "when it works)",
                             "ftp 1",
                             "blog 2",
                             "ftp 2",
                             "told: sending to ftp failed: timeout at ftp (tried again every round; told again "
                             "when it works)",
                             "blog 3",
                             "told: sending to blog: works again",
                             "ftp 3",
                             "told: sending to ftp: works again",
                         }));
    const TargetCounts blog = publisher.reports()[0].counts;
    EXPECT_EQ(blog.ok, 1u);
    EXPECT_EQ(blog.failed, 2u);
    EXPECT_FALSE(blog.failing);
    // The last error is kept after recovery.
    EXPECT_EQ(blog.lastError, "timeout at blog");
}

// The station stops during a post: the upload after it is not begun, and the
// round that was cut short counts as nothing.
TEST(TablePublisher, ACancelledRoundStopsAtOnceAndCountsNothing) {
    Table table;
    std::atomic<bool> cancelled{false};
    ScriptedTarget& blog = table.add("blog");
    blog.failures = {true};
    blog.cancelOnRound = &cancelled;
    table.add("ftp");
    TablePublisher publisher = table.publisher();
    publisher.start(kRunning);
    table.log.clear();
    // blog raises cancel and then throws; ftp is not begun, and blog's failure is neither counted
    // nor marked failing.
    publisher.publishRound(5, cancelled);
    EXPECT_EQ(table.log, (std::vector<std::string>{"blog 5"}));
    for (const TargetReport& report : publisher.reports()) {
        EXPECT_EQ(report.counts.ok + report.counts.failed, 0u) << report.name;
        EXPECT_FALSE(report.counts.failing) << report.name;
    }
}

TEST(TargetHealth, OneLineForTheFirstFailureAndOneForTheRecovery) {
    FixedClock clock;
    TargetHealth health("uploading the report to ftp://example.org:21/cnt/zpt.txt", clock);
    EXPECT_EQ(health.counts().lastSuccess, std::nullopt);
    struct Round {
        bool ok;
        std::optional<std::string> line;
        std::optional<std::int64_t> lastSuccess;  // after the round, in seconds from the first
    };
    const Round rounds[] = {
        {false,
         "uploading the report to ftp://example.org:21/cnt/zpt.txt failed: timeout "
         "(tried again every round; told again when it works)",
         std::nullopt},  // none before a success
        {true, "uploading the report to ftp://example.org:21/cnt/zpt.txt: works again", 10},
        {false,
         "uploading the report to ftp://example.org:21/cnt/zpt.txt failed: timeout "
         "(tried again every round; told again when it works)",
         10},  // a failure keeps the last success
        {false, std::nullopt, 10},
        {false, std::nullopt, 10},
        {true, "uploading the report to ftp://example.org:21/cnt/zpt.txt: works again", 50},
        {true, std::nullopt, 60},
    };
    const std::int64_t first = clock.seconds;
    for (const Round& r : rounds) {
        // onRound returns the line to tell, or nullopt when the state did not change.
        EXPECT_EQ(health.onRound(r.ok, "timeout"), r.line);
        const auto last = health.counts().lastSuccess;
        // Success times are turned into offsets from the first round, so the expected values read
        // as 10, 50, 60.
        EXPECT_EQ(last ? std::optional(*last - first) : std::nullopt, r.lastSuccess) << clock.seconds - first;
        // Round i (from 0) runs at first + 10·i: the success in round 1 is at +10, those in rounds
        // 5 and 6 at +50 and +60.
        clock.seconds += 10;
    }
    const TargetCounts counts = health.counts();
    // Three of the seven rounds succeeded and four failed; the last round's success clears failing
    // but keeps lastError.
    EXPECT_EQ(counts.ok, 3u);
    EXPECT_EQ(counts.failed, 4u);
    EXPECT_FALSE(counts.failing);
    EXPECT_EQ(counts.lastError, "timeout");
}

TEST(TargetsTable, NamesAndSwitchesAreUniqueTitledAndTheFirstTwoAreTheOldOnes) {
    std::set<std::string_view> names, keys;
    for (const TargetSwitch& target : kTargetSwitches) {
        // insert reports false for a duplicate name or key.
        EXPECT_TRUE(names.insert(target.name).second) << target.name;
        EXPECT_TRUE(keys.insert(target.switchKey->name).second) << target.switchKey->name;
        EXPECT_FALSE(target.title.empty()) << target.name;  // the history page lists it by its title
    }
    ASSERT_GE(kTargetSwitches.size(), 2u);
    // /metrics and settings.ini already know these two.
    EXPECT_EQ(kTargetSwitches[0].name, "microblog");
    EXPECT_EQ(kTargetSwitches[0].switchKey->name, "Twitter");
    EXPECT_EQ(kTargetSwitches[1].name, "ftp");
    EXPECT_EQ(kTargetSwitches[1].switchKey->name, "FTP");
}

TEST(TargetsTable, OnlyExactly1SwitchesATargetOn) {
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"Twitter=0\r\n", false},
        {"Twitter=1\r\n", true},
        {"Twitter=01\r\n", false},
        {"Twitter=1 \r\n", false},
        {"Twitter=true\r\n", false},
        {"FTP=1\r\n", true},
        {"ftp=1\r\n", true},
        {"FTP=\r\nTwitter=yes\r\n", false},
    };
    // Only the exact value 1 switches a target on; "ftp=1" matches the FTP key too, while "01", "1
    // ", "true", "yes" and an empty value do not.
    for (const auto& [file, on] : cases) EXPECT_EQ(anyTargetSwitchedOn(SettingsList::parse(file)), on) << file;
}

}  // namespace
}  // namespace nembra
