#include <gtest/gtest.h>

#include "core/errors.h"
#include "publish/report_file.h"
#include "support/manual_clock.h"
#include "support/temp_folder.h"

using namespace nembra;

TEST(ReportFile, RewrittenOnEveryCallAtTheClocksTimeAndErrorsGoToTheCaller) {
    test::TempFolder folder("nembra-report");
    const test::ManualClock clock({2026, 12, 16, 9, 5, 7, 0});
    const auto path = folder / "zpt.txt";
    writeReportFile(path, "1\xB0", {1, 0, 0}, clock);
    writeReportFile(path, "2\xB0", {2, 0, 0}, clock);
    const std::string bytes = test::readFile(path);
    EXPECT_TRUE(bytes.starts_with("2\xB0\n"));
    EXPECT_EQ(bytes.find("1\xB0"), std::string::npos);
    EXPECT_NE(bytes.find("[9:05:07] = 2"), std::string::npos);
    EXPECT_THROW(writeReportFile(folder.path() / "missing" / "zpt.txt", "x", {}, clock), FileError);
}
