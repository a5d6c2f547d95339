// The journal: whole prefixed lines from any thread, the once-a-minute
// limiter and the once-per-change filter on a clock set by hand.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "core/journal.h"
#include "support/manual_clock.h"
#include "support/temp_folder.h"

namespace nembra {
namespace {

// Builds the suffix LineLimiter appends for held-back lines; for 2 it gives " (and 2 more since
// the last such line)".
std::string andMoreSince(std::size_t n) { return " (and " + std::to_string(n) + " more since the last such line)"; }

// Standard error into a file while the object lives.
class CapturedStandardError {
public:
    // Flushes pending output, keeps a duplicate of descriptor 2, then points descriptor 2 at the
    // file. Closing the FILE leaves descriptor 2 open on it, so writes from every thread land in
    // the file.
    explicit CapturedStandardError(const std::filesystem::path& file) : file_(file) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        std::FILE* f = std::fopen(file.c_str(), "w");
        ::dup2(::fileno(f), 2);
        std::fclose(f);
    }
    ~CapturedStandardError() { restore(); }
    // Restores first, so output still buffered for standard error reaches the file before it is
    // read.
    std::string text() {
        restore();
        return test::readFile(file_);
    }

private:
    void restore() {
        // saved_ of -1 marks the descriptor as already restored, so the destructor after text()
        // does nothing.
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    std::filesystem::path file_;
    int saved_ = -1;
};

// Four threads each write 200 lines of over 300 characters. Every line must arrive whole with the
// prefix. Embedded line breaks become a space, and trailing ones are dropped: "two\nlines\r\n"
// becomes "two lines".
TEST(Journal, EveryCallIsOneWholePrefixedLineEvenFromManyThreads) {
    test::TempFolder folder("nembra-journal");
    CapturedStandardError captured(folder / "stderr");
    journalLine("found the thermometer");
    journalLine("two\nlines\r\n");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) journalLine("thread " + std::to_string(t) + std::string(300, 'x'));
        });
    for (std::thread& t : threads) t.join();

    std::istringstream lines(captured.text());
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "nembra: found the thermometer");
    std::getline(lines, line);
    EXPECT_EQ(line, "nembra: two lines");
    // A multiset because thread order varies; exact counts of each text show that no line was
    // split or mixed with another.
    std::multiset<std::string> rest;
    while (std::getline(lines, line)) rest.insert(line);
    ASSERT_EQ(rest.size(), 800u);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(rest.count("nembra: thread " + std::to_string(t) + std::string(300, 'x')), 200u);
}

// Trace: second 0 passes. 1 and 59 are held. 60 is a minute after 0, so it passes counting the 2
// held. 61 is held, and 200 passes counting 1. At 300 nothing was held, so it passes bare. 100 is
// earlier than the last pass, so it passes at once and restarts the minute. 159 is held and 160
// passes.
TEST(Journal, TheLimiterLetsOneLineAMinuteThroughNamingTheHeldBack) {
    test::ManualClock clock;
    LineLimiter limiter(clock, andMoreSince);
    struct Step {
        int second;  // since midnight
        std::optional<std::string> line;
    };
    const Step steps[] = {
        {0, "bad"},          {1, std::nullopt},
        {59, std::nullopt},  {60, "bad (and 2 more since the last such line)"},
        {61, std::nullopt},  {200, "bad (and 1 more since the last such line)"},
        {300, "bad"},        {100, "bad"},  // the clock was set back: no waiting for it to catch up
        {159, std::nullopt}, {160, "bad (and 1 more since the last such line)"},
    };
    for (const Step& s : steps) {
        // Splits the second count into hours, minutes and seconds: 200 becomes 0:03:20.
        clock.setTime(s.second / 3600, s.second / 60 % 60, s.second % 60);
        EXPECT_EQ(limiter.pass("bad"), s.line) << s.second;
    }
}

TEST(Journal, AFloodGivesOneLineThatCountsIt) {
    test::ManualClock clock;
    LineLimiter limiter(clock, andMoreSince);
    EXPECT_EQ(limiter.pass("x"), "x");
    for (int i = 1; i <= 1000; ++i) {  // one every 50 ms
        // Integer division maps the 1000 steps onto seconds 0 to 50, all within the minute after
        // the first pass.
        clock.setTime(0, 0, i * 50 / 1000);
        EXPECT_EQ(limiter.pass("x"), std::nullopt);
    }
    // Exactly a minute after the first pass, so the held thousand are counted in one line.
    clock.setTime(0, 1, 0);
    EXPECT_EQ(limiter.pass("x"), "x (and 1000 more since the last such line)");
    clock.setTime(0, 1, 1);
    EXPECT_EQ(limiter.pass("x"), std::nullopt);
    clock.setTime(0, 2, 1);
    EXPECT_EQ(limiter.pass("x"), "x (and 1 more since the last such line)");
}

// LineOnChange passes a line only when it differs from the previous one. A text seen before passes
// again once another came between, and an empty text counts as a change too.
TEST(Journal, ALineOnChangeRepeatsOnlyANewText) {
    LineOnChange once;
    const std::pair<std::string, bool> steps[] = {
        {"cannot connect to b:1883: refused", true},
        {"cannot connect to b:1883: refused", false},
        {"cannot connect to b:1883: refused", false},
        {"connected to b:1883", true},
        {"connection to b:1883 lost: reset", true},
        {"connected to b:1883", true},
        {"connected to b:1883", false},
        {"", true},
    };
    for (const auto& [line, told] : steps)
        EXPECT_EQ(once.pass(line), told ? std::optional(line) : std::nullopt) << line;
}

}  // namespace
}  // namespace nembra
