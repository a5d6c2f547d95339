/*
 * Tests how the settings file meets the file system. ensureSettingsFile creates a missing file
 * with the default text and mode 0600, and leaves an existing file untouched. Saves write through
 * a temporary file. A failed save leaves the old file whole with no leftovers, and a save keeps
 * the target's mode, owner and any symlink. A save is skipped only when the file on disk still
 * matches what was loaded, judged by inode and modification time. Non-regular files are refused
 * without blocking, and text cut off at a NUL is backed up once. Last come the rules for choosing
 * the station folder and for resolving CA bundle paths.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "core/errors.h"
#include "core/settings_file.h"
#include "core/station_state.h"
#include "support/file_size_limit.h"
#include "support/temp_folder.h"

// Names one by one: the suite SettingsFile would clash with nembra::SettingsFile.
using nembra::AppPaths;
using nembra::defaultSettingsText;
using nembra::ensureSettingsFile;
using nembra::FileError;
using nembra::loadSettingsFile;
using nembra::saveSettingsFile;
using nembra::SettingsList;
using nembra::StationState;
namespace test = nembra::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// Every test gets a fresh temporary folder, and path() is settings.ini inside it.
class SettingsFileTest : public ::testing::Test {
protected:
    fs::path path() const { return folder / "settings.ini"; }

    // A station state that has read settings.ini, as at start-up.
    std::unique_ptr<StationState> loadedState(std::vector<std::string>* warnings = nullptr) {
        auto state = std::make_unique<StationState>(AppPaths::inFolder(folder.path()));
        // The lambda captures the pointer by value, and a null pointer discards the warnings.
        state->loadSettings([warnings](const std::string& line) {
            if (warnings) warnings->push_back(line);
        });
        return state;
    }

    test::TempFolder folder{"nembra-settings"};
};

struct stat statOf(const fs::path& p) {
    struct stat st {};
    // lstat examines a symlink itself rather than its target, so a link's mode is checked through
    // its target path.
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st;
}

// 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
mode_t modeOf(const fs::path& p) { return statOf(p).st_mode & 07777; }

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    // Listing the folder shows whether a temporary or backup file was left behind.
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// The FileError text of `call`, run on a thread: a call still blocked after
// two seconds (on the FIFO at `fifo`) fails the test and is let go by a
// writer that opens the FIFO and closes it again.
std::string errorWithoutWaiting(const fs::path& fifo, const std::function<void()>& call) {
    // call is captured by reference, which holds up only because this function waits in done.get()
    // before returning.
    auto done = std::async(std::launch::async, [&call]() -> std::string {
        try {
            call();
            return "no error";
        } catch (const FileError& e) {
            return e.what();
        }
    });
    if (done.wait_for(2s) == std::future_status::timeout) {
        ADD_FAILURE() << "blocked on the FIFO " << fifo;
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // the reader sees the end of the file
    }
    // get() waits for the thread even after a timeout, once the FIFO writer has let it go.
    return done.get();
}

}  // namespace

using SettingsFile = SettingsFileTest;

TEST_F(SettingsFile, PathsLieBesideTheExecutable) {
    auto paths = AppPaths::ofExecutable();
    // /proc/self/exe is a Linux link to the running program.
    EXPECT_EQ(paths.folder, fs::read_symlink("/proc/self/exe").parent_path());
    EXPECT_EQ(paths.settingsPath.filename(), "settings.ini");
    EXPECT_EQ(paths.reportPath.filename(), "zpt.txt");
    EXPECT_EQ(paths.pluginPath("tem").filename(), "vx_tem.so");
}

TEST_F(SettingsFile, NewFileHasTheDefaultsAndOwnerOnlyAccess) {
    ensureSettingsFile(path());
    EXPECT_EQ(test::readFile(path()), defaultSettingsText());
    EXPECT_EQ(modeOf(path()), 0600u);
}

TEST_F(SettingsFile, ExistingFileIsNeverRewrittenAtStart) {
    test::writeFile(path(), "checkS=1");
    ensureSettingsFile(path());
    EXPECT_EQ(test::readFile(path()), "checkS=1");
    EXPECT_EQ(loadSettingsFile(path()).value("checkS"), "1");
}

TEST_F(SettingsFile, SaveWritesCrLfAndKeepsPermissions) {
    test::writeFile(path(), "a=1\nb=2");
    // The mode is set to 0640 on purpose, so the check below shows the save copied it rather than
    // applying the 0600 used for new files.
    chmod(path().c_str(), 0640);
    auto list = loadSettingsFile(path());
    list.setValue("b", "3");
    saveSettingsFile(path(), list);
    EXPECT_EQ(test::readFile(path()), "a=1\r\nb=3\r\n");
    EXPECT_EQ(modeOf(path()), 0640u);
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"settings.ini"});
}

TEST_F(SettingsFile, FailedSaveLeavesTheOldFileWhole) {
    ensureSettingsFile(path());
    auto list = loadSettingsFile(path());
    list.setValue("checkS", "11111111");
    {
        const test::FileSizeLimit limit(64);  // the file has some 250 bytes
        ASSERT_TRUE(limit.applied());
        try {
            saveSettingsFile(path(), list);
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            // The message carries the system error text, here the one for a file over the size
            // limit.
            EXPECT_NE(std::string(e.what()).find("File too large"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(test::readFile(path()), defaultSettingsText());
    EXPECT_EQ(modeOf(path()), 0600u);
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"settings.ini"});
}

TEST_F(SettingsFile, SaveOverAFolderFailsWithAClearError) {
    // A folder sitting at the settings path must make the save fail, and the folder must be left
    // in place.
    fs::create_directory(path());
    try {
        saveSettingsFile(path(), SettingsList::parse("a=1"));
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("settings.ini"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_directory(path()));
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"settings.ini"});
}

TEST_F(SettingsFile, MissingFileCannotBeLoaded) {
    EXPECT_THROW(loadSettingsFile(folder / "none.ini"), FileError);
    // ensureSettingsFile does not create missing parent folders.
    EXPECT_THROW(ensureSettingsFile(folder / "no" / "such" / "settings.ini"), FileError);
}

// The camera page saves on every request; most change nothing.
TEST_F(SettingsFile, ASaveWritesOnlyWhatTheFileDoesNotHoldYet) {
    // Replacing "00000000" with "00000001" keeps the length, so a size comparison alone cannot
    // reveal the edit.
    const std::string edited = [] {
        std::string text = defaultSettingsText();
        text.replace(text.find("checkU=00000000"), 15, "checkU=00000001");
        return text;  // the same size
    }();
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> meanwhile;
        Values values;
        bool writes;
    };
    // A save with unchanged values must still write when the file changed after loading, whether
    // it was rewritten in place (new mtime) or replaced by rename (new inode, same times).
    const Case cases[] = {
        {"the same values", [](const fs::path&) {}, {{"checkS", "00000000"}}, false},
        {"a changed value", [](const fs::path&) {}, {{"checkS", "00000001"}}, true},
        {"edited in place to the same size",
         [&](const fs::path& p) {
             std::this_thread::sleep_for(20ms);  // past the file system's clock step
             test::writeFile(p, edited);
         },
         {{"checkS", "00000000"}},
         true},
        {"replaced by a file of the same size and time",
         [&](const fs::path& p) {
             const struct stat old = statOf(p);
             const fs::path other = p.parent_path() / "other";
             test::writeFile(other, edited);
             ::chmod(other.c_str(), 0600);
             // The replacement gets the old file's access and modification times, so only its
             // inode differs.
             const timespec times[2] = {old.st_atim, old.st_mtim};
             ::utimensat(AT_FDCWD, other.c_str(), times, 0);
             fs::rename(other, p);
         },
         {{"checkS", "00000000"}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path());
        ensureSettingsFile(path());
        auto state = loadedState();
        c.meanwhile(path());
        const struct stat before = statOf(path());
        state->saveSettingValues(c.values);
        const struct stat after = statOf(path());
        // The file counts as untouched only when both its inode and its nanosecond mtime are the
        // same.
        const bool untouched = before.st_ino == after.st_ino && before.st_mtim.tv_sec == after.st_mtim.tv_sec &&
                               before.st_mtim.tv_nsec == after.st_mtim.tv_nsec;
        EXPECT_EQ(untouched, !c.writes);
        // Whatever the case, the file ends up holding exactly the in-memory settings.
        EXPECT_EQ(test::readFile(path()), state->settings().serialize());
        EXPECT_EQ(modeOf(path()), 0600u);
    }
}

TEST_F(SettingsFile, ALinkPlantedAtTheOldTemporaryNameIsNeverWrittenThrough) {
    const fs::path victim = folder / "victim";
    const fs::path planted = folder / "settings.ini.tmp";
    const struct Case {
        const char* name;
        void (*plant)(const fs::path& victim, const fs::path& at);
    } cases[] = {
        {"symbolic link", [](const fs::path& v, const fs::path& at) { fs::create_symlink(v, at); }},
        {"hard link", [](const fs::path& v, const fs::path& at) { fs::create_hard_link(v, at); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path());
        fs::remove(planted);
        test::writeFile(victim, "precious");
        ensureSettingsFile(path());
        auto state = loadedState();
        // The link is planted after loading, just before the save.
        c.plant(victim, planted);
        state->saveSettingValues({{"checkS", "11111111"}});
        EXPECT_EQ(test::readFile(victim), "precious");
        EXPECT_EQ(state->settings().serialize(), test::readFile(path()));
        // The planted entry is still there after the save, so the save neither wrote through it
        // nor removed it.
        EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"settings.ini", "settings.ini.tmp", "victim"}));
    }
}

TEST_F(SettingsFile, AFifoAsTheSettingsFileIsAClearErrorNotAWait) {
    ASSERT_EQ(::mkfifo(path().c_str(), 0600), 0);
    const struct Case {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"create at start", [&] { ensureSettingsFile(path()); }},
        {"load", [&] { loadSettingsFile(path()); }},
        {"save", [&] { saveSettingsFile(path(), SettingsList::parse("a=1")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The exact message is required, and the FIFO must survive each call.
        EXPECT_EQ(errorWithoutWaiting(path(), c.call), path().string() + " is not a regular file");
        EXPECT_TRUE(fs::is_fifo(path()));
    }
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"settings.ini"});
}

TEST_F(SettingsFile, ALinkedSettingsFileIsSavedThroughAndStaysALink) {
    fs::create_directory(folder / "conf");
    const fs::path target = folder / "conf" / "station.ini";
    ensureSettingsFile(target);
    // The relative link target resolves from the link's own folder, which is the test folder.
    fs::create_symlink("conf/station.ini", path());
    auto state = loadedState();
    state->saveSettingValues({{"checkS", "10000000"}});
    EXPECT_TRUE(fs::is_symlink(path()));
    EXPECT_EQ(fs::read_symlink(path()), "conf/station.ini");
    EXPECT_EQ(loadSettingsFile(target).value("checkS"), "10000000");
    EXPECT_EQ(modeOf(target), 0600u);
    // No temporary file is left next to the target in conf.
    EXPECT_EQ(namesIn(folder / "conf"), std::set<std::string>{"station.ini"});
}

TEST_F(SettingsFile, RootSavingAnotherUsersFileLeavesItTheirs) {
    // Only root can chown a file to another user, so the test skips otherwise.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
    constexpr uid_t kNobody = 65534;
    ensureSettingsFile(path());
    ASSERT_EQ(::chown(folder.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(path().c_str(), kNobody, kNobody), 0);
    auto state = loadedState();
    state->saveSettingValues({{"checkS", "10000000"}});
    const struct stat st = statOf(path());
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(loadSettingsFile(path()).value("checkS"), "10000000");
}

// The parser ends the text at a NUL; the lines after it would be lost at the
// first save without a word.
TEST_F(SettingsFile, ANulByteIsReportedAndTheWholeFileKeptAsideOnce) {
    // The explicit length of 17 keeps the NUL. It sits at offset 10, since "a=1\r\n" and "b=2\r\n"
    // take 5 bytes each.
    const std::string original = std::string("a=1\r\nb=2\r\n\0c=3\r\n", 17);
    const fs::path backup = folder / "settings.ini.bak";
    test::writeFile(path(), original);
    ::chmod(path().c_str(), 0600);

    std::vector<std::string> warnings;
    auto state = loadedState(&warnings);
    EXPECT_EQ(warnings, std::vector<std::string>{path().string() +
                                                 ": the text ends at a NUL byte at offset 10; the rest is ignored"});
    EXPECT_FALSE(fs::exists(backup));  // nothing written at load
    state->saveSettingValues({{"b", "3"}});
    // The line after the NUL is dropped on the first save, which is why the original is kept in
    // the backup.
    EXPECT_EQ(test::readFile(path()), "a=1\r\nb=3\r\n");
    EXPECT_EQ(test::readFile(backup), original);
    EXPECT_EQ(modeOf(backup), 0600u);

    // A later file with a NUL never replaces the first backup.
    test::writeFile(path(), std::string("a=5\0", 4));
    // The warnings vector is reused, so the second load appends to it.
    state = loadedState(&warnings);
    state->saveSettingValues({{"b", "6"}});
    EXPECT_EQ(test::readFile(path()), "a=5\r\nb=6\r\n");
    // The backup still holds the first file, since a later save does not overwrite an existing
    // backup.
    EXPECT_EQ(test::readFile(backup), original);
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"settings.ini", "settings.ini.bak"}));
}

TEST_F(SettingsFile, AFileWithoutNulGivesNoWarningAndNoBackup) {
    ensureSettingsFile(path());
    std::vector<std::string> warnings;
    auto state = loadedState(&warnings);
    state->saveSettingValues({{"checkS", "10000000"}});
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"settings.ini"});
}

TEST(StationFolder, TheServiceFolderThenTheUsersForAProgramUnderUsrElseBesideTheProgram) {
    struct Case {
        const char* program;
        const char* stateDirectory;
        const char* xdgStateHome;
        const char* home;
        const char* expected;
    };
    // A non-empty state directory wins, using only its first colon-separated entry. Next comes an
    // absolute XDG state home plus "nembra", then HOME/.local/state/nembra, and otherwise an empty
    // path. This order applies only to a program under "/usr/". Elsewhere, "/usr2" included, the
    // program's own folder is used.
    const Case cases[] = {
        {"/usr/lib/nembra", "/var/lib/nembra", "/x", "/home/a", "/var/lib/nembra"},
        {"/usr/lib/nembra", "/var/lib/nembra:/var/lib/other", nullptr, nullptr, "/var/lib/nembra"},
        {"/usr/lib/nembra", nullptr, "/home/a/state", "/home/a", "/home/a/state/nembra"},
        {"/usr/lib/nembra", "", "relative", "/home/a", "/home/a/.local/state/nembra"},
        {"/usr/lib/nembra", nullptr, nullptr, nullptr, ""},
        {"/opt/nembra", nullptr, "/home/a/state", "/home/a", "/opt/nembra"},
        {"/home/a/nembra/build", nullptr, nullptr, "/home/a", "/home/a/nembra/build"},
        {"/usr2/nembra", nullptr, nullptr, "/home/a", "/usr2/nembra"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nembra::stationFolder(c.program, c.stateDirectory, c.xdgStateHome, c.home), fs::path(c.expected))
            << c.program << " " << (c.stateDirectory ? c.stateDirectory : "-");
}

// Twitter_ca and MQTT_ca: a relative path lives beside settings.ini.
TEST(CaBundlePath, RelativePathsLiveBesideTheSettings) {
    // An empty setting stays empty rather than becoming the folder, and an absolute path is kept
    // as given.
    EXPECT_EQ(nembra::caBundlePath("/opt/nembra", ""), "");
    EXPECT_EQ(nembra::caBundlePath("/opt/nembra", "ca.pem"), "/opt/nembra/ca.pem");
    EXPECT_EQ(nembra::caBundlePath("/opt/nembra", "certs/ca.pem"), "/opt/nembra/certs/ca.pem");
    EXPECT_EQ(nembra::caBundlePath("/opt/nembra", "/etc/ssl/private-ca.pem"), "/etc/ssl/private-ca.pem");
}
