// The one output command, with a save that works and one that fails.
#include <gtest/gtest.h>

#include <vector>

#include "core/errors.h"
#include "core/outputs.h"
#include "core/settings_file.h"
#include "support/file_size_limit.h"
#include "support/recording_module.h"
#include "support/temp_folder.h"

using namespace nembra;

namespace {

// Each test runs once per WhenSaveFails value, so both policies must meet the same expectations
// about what stays in memory and on disk.
class OutputsTest : public ::testing::TestWithParam<WhenSaveFails> {
protected:
    void SetUp() override {
        // The settings file must exist before loadSettings reads it, and the recording module is
        // attached only after the matrix is built from the loaded state.
        state = std::make_unique<StationState>(AppPaths::inFolder(folder.path()));
        ensureSettingsFile(state->paths.settingsPath);
        state->loadSettings();
        channels = std::make_unique<ChannelMatrix>(*state);
        channels->setModule(&module);
    }
    // Channel 0 on and held, channel 3 on.
    static void change(ChannelState& c) {
        // Channel 0 gets both a state and a hold, and channel 3 a state only, so the expected
        // output mask is bit 0 plus bit 3: 1 + 8 = 0x09.
        c.chanS[0] = c.chanU[0] = 1;
        c.chanS[3] = 1;
    }
    std::string saved(const char* key) const { return loadSettingsFile(state->paths.settingsPath).value(key); }

    test::TempFolder folder{"nembra-outputs"};
    std::unique_ptr<StationState> state;
    std::unique_ptr<ChannelMatrix> channels;
    test::RecordingModule module;
};

// These are the arrays that change() leaves: states at channels 0 and 3, and a hold at channel 0
// only.
const ChannelArray kStates{1, 0, 0, 1, 0, 0, 0, 0}, kHolds{1, 0, 0, 0, 0, 0, 0, 0};

TEST_P(OutputsTest, ASavedCommandSwitchesAndArmsTheRelease) {
    switchOutputs(*channels, change, GetParam());
    EXPECT_EQ(module.masks, (std::vector<std::uint8_t>{0x09}));
    EXPECT_TRUE(channels->snapshot().releasePending);
    EXPECT_EQ(saved("checkS"), "10010000");
    EXPECT_EQ(saved("checkU"), "10000000");
    // One release step leaves mask 0x01, so only held channel 0 stays on and channel 3 is
    // released.
    channels->releaseStep();
    EXPECT_EQ(module.masks.back(), 0x01);
}

TEST_P(OutputsTest, AFailedSaveThrowsKeepsTheStatesInMemoryAndSwitchesOnlyWhenTold) {
    // Only switchAnyway may reach the module once the save has failed.
    const bool switches = GetParam() == WhenSaveFails::switchAnyway;
    {
        test::FileSizeLimit limit(16);  // far less than settings.ini
        ASSERT_TRUE(limit.applied());
        // The size limit is scoped to this block so that the reads that follow are not cut short.
        EXPECT_THROW(switchOutputs(*channels, change, GetParam()), FileError);
    }
    const ChannelState after = channels->snapshot();
    EXPECT_EQ(after.chanS, kStates);
    EXPECT_EQ(after.chanU, kHolds);
    // The in-memory setting carries the new states even though the file write failed.
    EXPECT_EQ(state->settingValue("checkS"), "10010000");
    EXPECT_EQ(module.masks, switches ? std::vector<std::uint8_t>{0x09} : std::vector<std::uint8_t>{});
    EXPECT_EQ(after.releasePending, switches);
    // The file keeps what it had.
    EXPECT_EQ(saved("checkS"), "00000000");
    EXPECT_EQ(saved("checkU"), "00000000");
}

INSTANTIATE_TEST_SUITE_P(BothPolicies, OutputsTest,
                         ::testing::Values(WhenSaveFails::dontSwitch, WhenSaveFails::switchAnyway),
                         [](const auto& info) {
                             // Gives readable suffixes to the test names in place of index
                             // numbers.
                             return info.param == WhenSaveFails::dontSwitch ? "dontSwitch" : "switchAnyway";
                         });

}  // namespace
