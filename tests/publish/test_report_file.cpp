/*
 * Tests writeReportFile, which writes report text with a line stamped by the given clock to a
 * path. The first test shows that each call replaces the earlier content, that the clock's time
 * appears as [9:05:07], and that a missing folder throws FileError to the caller. The second
 * plants different things at the name and checks that the call finishes without blocking and
 * leaves a regular file with the expected mode and content, an untouched link target, and no extra
 * files.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "core/errors.h"
#include "publish/targets/ftp/report_file.h"
#include "support/manual_clock.h"
#include "support/temp_folder.h"

using namespace nembra;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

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

// Whatever sits at the name is replaced by a plain file the FTP upload can
// read, without waiting and without writing through a link.
TEST(ReportFile, WhatIsAtTheNameIsReplacedNeverWrittenThrough) {
    const test::ManualClock clock({2026, 12, 16, 9, 5, 7, 0});
    const struct Case {
        const char* name;
        void (*plant)(const fs::path& at, const fs::path& victim);
        mode_t mode;
    } cases[] = {
        {"nothing", [](const fs::path&, const fs::path&) {}, 0644},
        {"an older report, mode 0640",
         [](const fs::path& at, const fs::path&) {
             test::writeFile(at, "old");
             ::chmod(at.c_str(), 0640);
         },
         0640},
        {"a link to another file", [](const fs::path& at, const fs::path& v) { fs::create_symlink(v, at); }, 0644},
        {"a FIFO", [](const fs::path& at, const fs::path&) { ::mkfifo(at.c_str(), 0644); }, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder("nembra-report");
        const auto path = folder / "zpt.txt";
        const auto victim = folder / "victim";
        test::writeFile(victim, "precious");
        c.plant(path, victim);

        // The write runs on another thread, so a call that blocks opening the FIFO is caught by
        // the 2 s wait instead of hanging the test.
        auto done = std::async(std::launch::async, [&] { writeReportFile(path, "1\xB0", {1, 0, 0}, clock); });
        if (done.wait_for(2s) == std::future_status::timeout) {
            ADD_FAILURE() << "blocked on " << path;
            // Opening a FIFO for writing blocks until a reader opens it; this non-blocking reader
            // releases such a writer.
            const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);  // lets the writer go
            done.wait();
            ::close(reader);
        }
        done.get();

        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // An older regular file keeps its 0640 mode; every other case gets 0644.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_TRUE(test::readFile(path).starts_with("1\xB0\n"));
        EXPECT_EQ(test::readFile(victim), "precious");
        // Exactly the report and the victim remain, so no temporary file is left behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
    }
}
