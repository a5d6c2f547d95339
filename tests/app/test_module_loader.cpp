// The module loader against real files: this build's modules, modules of
// another build, a module under the wrong name, and none at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/module_loader.h"
#include "core/errors.h"
#include "mqtt/home_automation.h"
#include "publish/publisher.h"
#include "support/temp_folder.h"

namespace nembra {
namespace {

namespace fs = std::filesystem;

// Walks every row of kModules and checks each module file present in BUILD_FOLDER. The header it
// loads must carry the row's name, the current interface version and this program's version. A row
// whose file was not built is skipped rather than failed, so one test serves every build
// configuration.
TEST(ModuleLoader, EveryModuleOfThisBuildLoadsAndNamesItself) {
    for (const ModuleRow& row : kModules) {
        SCOPED_TRACE(row.file);
        if (!fs::exists(fs::path(BUILD_FOLDER) / row.file)) continue;  // left out of this build (NEMBRA_*=OFF)
        // The header is looked up by the row's id, not its file, so a row whose id and file
        // disagree would show up as a name mismatch.
        const ModuleHeader& header = loadModuleHeader(BUILD_FOLDER, row.id);
        EXPECT_STREQ(header.name, row.name);
        EXPECT_EQ(header.interfaceVersion, kModuleInterfaceVersion);
        EXPECT_STREQ(header.programVersion, NEMBRA_VERSION);
    }
}

// Each folder holds a nembra-publish.so built unlike this program. By the expected texts, the
// first speaks interface 1 with this version, and the second this interface with version 0.9.0.
// Each refusal must name the file's path and both sides' interface and version.
TEST(ModuleLoader, AModuleOfAnotherBuildIsRefusedNamingBothVersions) {
    struct Case {
        const char* folder;
        std::string expected;
    };
    // The station's half of the message, shared by both cases; NEMBRA_VERSION is a string literal,
    // so it joins the neighbouring literal before the std::string concatenation.
    const std::string ours = "interface " + std::to_string(kModuleInterfaceVersion) + " of nembra " NEMBRA_VERSION;
    const Case cases[] = {
        {OTHER_INTERFACE_FOLDER, "it speaks interface 1 of nembra " NEMBRA_VERSION ", this station " + ours},
        {OTHER_VERSION_FOLDER,
         "it speaks interface " + std::to_string(kModuleInterfaceVersion) + " of nembra 0.9.0, this station " + ours},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        try {
            loadModuleHeader(c.folder, ModuleId::publish);
            // Reaching this line means the mismatched module was accepted.
            ADD_FAILURE() << "loaded";
        } catch (const FileError& e) {
            EXPECT_NE(
                std::string(e.what()).find("refused the module " + (fs::path(c.folder) / "nembra-publish.so").string()),
                std::string::npos)
                << e.what();
            // Substring checks let the message carry other text around these two parts.
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

// The file has the right name, so only what the module reports about itself can tell it apart;
// loadModuleHeader must still throw FileError.
TEST(ModuleLoader, AModuleUnderAnotherModulesNameIsRefused) {
    // Another module's file copied where the publishing module belongs.
    const ModuleRow& other = moduleRow(ModuleId::history);
    // Without the history module in this build there is nothing to copy, so the test is skipped
    // rather than failed.
    if (!fs::exists(fs::path(BUILD_FOLDER) / other.file)) GTEST_SKIP() << other.file << " is not part of this build";
    test::TempFolder folder;
    fs::copy_file(fs::path(BUILD_FOLDER) / other.file, folder.path() / "nembra-publish.so");
    EXPECT_THROW(loadModuleHeader(folder.path(), ModuleId::publish), FileError);
}

// The same absence gives two outcomes by module. For publish, loadModule throws FileError. For
// mqtt it returns nullptr and writes one line to standard error naming the expected path.
TEST(ModuleLoader, AMissingModuleStopsOrIsDoneWithoutAsItsRowSays) {
    test::TempFolder empty;
    EXPECT_THROW(loadModule<PublishModule>(empty.path(), ModuleId::publish), FileError);
    // Standard error is captured only around the mqtt call, so the expected text is exactly its
    // one line.
    testing::internal::CaptureStderr();
    EXPECT_EQ(loadModule<HomeAutomationModule>(empty.path(), ModuleId::mqtt), nullptr);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(told, "nembra: running without home automation: " + (empty.path() / "nembra-mqtt.so").string() +
                        " is not installed\n");
}

}  // namespace
}  // namespace nembra
