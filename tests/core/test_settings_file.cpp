#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/errors.h"
#include "core/settings_file.h"

using namespace nembra;
namespace fs = std::filesystem;

namespace {

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/nembra-settings-XXXXXX";
        folder_ = mkdtemp(pattern);
    }
    void TearDown() override {
        fs::permissions(folder_, fs::perms::owner_all);
        fs::remove_all(folder_);
    }
    std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
    mode_t mode(const fs::path& p) {
        struct stat st {};
        stat(p.c_str(), &st);
        return st.st_mode & 0777;
    }

    fs::path folder_;
};

}  // namespace

using SettingsFile = TempFolder;

TEST_F(SettingsFile, PathsLieBesideTheExecutable) {
    auto paths = AppPaths::ofExecutable();
    EXPECT_EQ(paths.folder, fs::read_symlink("/proc/self/exe").parent_path());
    EXPECT_EQ(paths.settingsPath.filename(), "settings.ini");
    EXPECT_EQ(paths.reportPath.filename(), "zpt.txt");
    EXPECT_EQ(paths.pluginPath("tem").filename(), "vx_tem.so");
}

TEST_F(SettingsFile, NewFileHasTheDefaultsAndOwnerOnlyAccess) {
    const auto path = folder_ / "settings.ini";
    ensureSettingsFile(path);
    EXPECT_EQ(read(path), defaultSettingsText());
    EXPECT_EQ(mode(path), 0600u);
}

TEST_F(SettingsFile, ExistingFileIsNeverRewrittenAtStart) {
    const auto path = folder_ / "settings.ini";
    write(path, "checkS=1");
    ensureSettingsFile(path);
    EXPECT_EQ(read(path), "checkS=1");
    EXPECT_EQ(loadSettingsFile(path).value("checkS"), "1");
}

TEST_F(SettingsFile, SaveWritesCrLfAndKeepsPermissions) {
    const auto path = folder_ / "settings.ini";
    write(path, "a=1\nb=2");
    chmod(path.c_str(), 0640);
    auto list = loadSettingsFile(path);
    list.setValue("b", "3");
    saveSettingsFile(path, list);
    EXPECT_EQ(read(path), "a=1\r\nb=3\r\n");
    EXPECT_EQ(mode(path), 0640u);
    EXPECT_FALSE(fs::exists(folder_ / "settings.ini.tmp"));
}

TEST_F(SettingsFile, FailedSaveLeavesTheOldFileWhole) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const auto path = folder_ / "settings.ini";
    ensureSettingsFile(path);
    auto list = loadSettingsFile(path);
    list.setValue("checkS", "11111111");
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(saveSettingsFile(path, list), FileError);
    EXPECT_EQ(read(path), defaultSettingsText());
}

TEST_F(SettingsFile, SaveOverAFolderFailsWithAClearError) {
    // Works as root too: the rename cannot replace a directory.
    const auto path = folder_ / "settings.ini";
    fs::create_directory(path);
    try {
        saveSettingsFile(path, SettingsList::parse("a=1"));
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("settings.ini"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_FALSE(fs::exists(folder_ / "settings.ini.tmp"));
}

TEST_F(SettingsFile, MissingFileCannotBeLoaded) {
    EXPECT_THROW(loadSettingsFile(folder_ / "none.ini"), FileError);
    EXPECT_THROW(ensureSettingsFile(folder_ / "no" / "such" / "settings.ini"), FileError);
}
