// Errors escaping an event handler: one box at a time and a throttled line.
#include <gtest/gtest.h>

#include "app/handler_errors.h"
#include "app/headless_desktop.h"
#include "core/errors.h"
#include "support/fake_desktop_shell.h"
#include "support/manual_clock.h"

using namespace nembra;

namespace {

std::exception_ptr saveFailure() { return std::make_exception_ptr(FileError("cannot create settings.ini")); }

}  // namespace

TEST(HandlerErrors, TheFirstFailureThenOneSummaryAMinute) {
    test::ManualClock clock;
    std::vector<std::string> lines;
    HeadlessDesktop headless;
    HandlerErrors errors(headless, clock, [&](const std::string& line) { lines.push_back(line); });
    struct Step {
        int second;
        std::optional<std::string> line;
    };
    // At 0 s the first failure is written at once, and at 1 s and 59 s it is only counted. At 60 s
    // a line carries the 2 counted, at 200 s the one from 61 s, and at 300 s, with nothing counted
    // since, the plain text.
    const Step steps[] = {
        {0, "cannot create settings.ini."},
        {1, std::nullopt},
        {59, std::nullopt},
        {60, "cannot create settings.ini. (2 more failures in the last minute)"},
        {61, std::nullopt},
        {200, "cannot create settings.ini. (1 more failures in the last minute)"},
        {300, "cannot create settings.ini."},
    };
    for (const Step& s : steps) {
        lines.clear();
        // The seconds are split into minutes and seconds of hour 0, so 200 becomes 0:03:20.
        clock.setTime(0, s.second / 60, s.second % 60);
        errors.report(saveFailure());
        EXPECT_EQ(lines, s.line ? std::vector<std::string>{*s.line} : std::vector<std::string>{}) << s.second;
    }
}

TEST(HandlerErrors, FailuresWhileTheBoxIsOpenAreCountedNotStacked) {
    test::FakeDesktopShell desktop;
    std::vector<std::string> lines;
    test::ManualClock clock;
    HandlerErrors errors(desktop, clock, [&](const std::string& line) { lines.push_back(line); });
    int nested = 0;
    // Runs while the box is shown, reporting 100 more failures; these must raise the count without
    // opening further boxes or writing further lines.
    desktop.onErrorBox = [&] {
        // What the box's own event loop lets through: more failed saves.
        for (; nested < 100; ++nested) errors.report(saveFailure());
    };
    errors.report(saveFailure());
    EXPECT_EQ(desktop.calls, (std::vector<std::string>{"box nembra|cannot create settings.ini."}));
    EXPECT_EQ(errors.failuresWhileBoxOpen(), 100u);
    EXPECT_EQ(lines, (std::vector<std::string>{"cannot create settings.ini."}));

    // Closing the box ends the counting, so the next failure opens a second box.
    errors.report(saveFailure());  // the box is closed again: the next one shows
    EXPECT_EQ(desktop.calls.size(), 2u);
}

TEST(HandlerErrors, HeadlessOnlyWritesTheLine) {
    std::vector<std::string> lines;
    test::ManualClock clock;
    HeadlessDesktop headless;
    HandlerErrors errors(headless, clock, [&](const std::string& line) { lines.push_back(line); });
    // With no desktop to show a box, the line is the only trace of the failure.
    errors.report(saveFailure());
    EXPECT_EQ(lines, (std::vector<std::string>{"cannot create settings.ini."}));
}
