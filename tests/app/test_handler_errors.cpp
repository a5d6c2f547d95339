// Errors escaping an event handler: one box at a time and a throttled line.
#include <gtest/gtest.h>

#include "app/handler_errors.h"
#include "app/headless_desktop.h"
#include "core/errors.h"
#include "support/fake_desktop_shell.h"

using namespace nembra;
using namespace std::chrono_literals;

namespace {

std::exception_ptr saveFailure() { return std::make_exception_ptr(FileError("cannot create settings.ini")); }

}  // namespace

TEST(ErrorLineThrottle, FirstFailureThenOneSummaryAMinute) {
    ErrorLineThrottle throttle;
    const ErrorLineThrottle::Time start;
    struct Step {
        std::chrono::seconds at;
        std::optional<std::string> line;
    };
    const Step steps[] = {
        {0s, "disk full."},   {1s, std::nullopt},
        {59s, std::nullopt},  {60s, "disk full. (2 more failures in the last minute)"},
        {61s, std::nullopt},  {200s, "disk full. (1 more failures in the last minute)"},
        {300s, "disk full."},
    };
    for (const Step& s : steps) EXPECT_EQ(throttle.onFailure(start + s.at, "disk full."), s.line) << s.at.count();
}

TEST(HandlerErrors, FailuresWhileTheBoxIsOpenAreCountedNotStacked) {
    test::FakeDesktopShell desktop;
    std::vector<std::string> lines;
    HandlerErrors errors(
        desktop, [] { return ErrorLineThrottle::Time(); }, [&](const std::string& line) { lines.push_back(line); });
    int nested = 0;
    desktop.onErrorBox = [&] {
        // What the box's own event loop lets through: more failed saves.
        for (; nested < 100; ++nested) errors.report(saveFailure());
    };
    errors.report(saveFailure());
    EXPECT_EQ(desktop.calls, (std::vector<std::string>{"box nembra|cannot create settings.ini."}));
    EXPECT_EQ(errors.failuresWhileBoxOpen(), 100u);
    EXPECT_EQ(lines, (std::vector<std::string>{"cannot create settings.ini."}));

    errors.report(saveFailure());  // the box is closed again: the next one shows
    EXPECT_EQ(desktop.calls.size(), 2u);
}

TEST(HandlerErrors, HeadlessOnlyWritesTheLine) {
    std::vector<std::string> lines;
    HeadlessDesktop headless;
    HandlerErrors errors(headless, {}, [&](const std::string& line) { lines.push_back(line); });
    errors.report(saveFailure());
    EXPECT_EQ(lines, (std::vector<std::string>{"cannot create settings.ini."}));
}
