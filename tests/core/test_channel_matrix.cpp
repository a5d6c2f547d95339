/*
 * Drives ChannelMatrix against a RecordingModule that keeps every mask written to it. The fixture
 * creates settings in a temporary folder, loads them into a StationState and builds the matrix on
 * it. load parses checkS/checkU digit strings into channel states and holds. applyChannels writes
 * the on channels as one mask and leaves a release pending. releaseStep then turns off the
 * channels not held and writes the reduced mask. saveChannels stores both strings in the settings
 * file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "core/channel_matrix.h"
#include "core/settings_file.h"
#include "support/recording_module.h"
#include "support/temp_folder.h"

using namespace nembra;
namespace fs = std::filesystem;

namespace {

using test::RecordingModule;

class ChannelMatrixTest : public ::testing::Test {
protected:
    void SetUp() override {
        state = std::make_unique<StationState>(AppPaths::inFolder(folder.path()));
        // A settings file must exist before loadSettings reads it; the state must exist before the
        // matrix that refers to it.
        ensureSettingsFile(state->paths.settingsPath);
        state->loadSettings();
        matrix = std::make_unique<ChannelMatrix>(*state);
    }
    // Goes through update, so the test changes the channels the same way other callers of the
    // matrix would.
    void load(const char* checkS, const char* checkU) {
        const auto c = parseChannelStrings(checkS, checkU);
        matrix->update([&](ChannelState& s) {
            s.chanS = c.states;
            s.chanU = c.holds;
        });
    }

    using Masks = std::vector<std::uint8_t>;
    test::TempFolder folder{"nembra-channels"};
    std::unique_ptr<StationState> state;
    std::unique_ptr<ChannelMatrix> matrix;
    RecordingModule module;
};

TEST_F(ChannelMatrixTest, ApplyThenReleaseSwitchesOffTheChannelsNotHeld) {
    // "10000001" gives mask 0x81: the first digit is bit 0 and the last is bit 7. Only the first
    // channel is held, so the release leaves 0x01.
    load("10000001", "10000000");
    matrix->setModule(&module);
    matrix->applyChannels();
    matrix->releaseStep();
    // The second releaseStep adds no mask, since only one release is pending.
    matrix->releaseStep();  // one release per apply
    EXPECT_EQ(module.masks, (Masks{0x81, 0x01}));
    EXPECT_EQ(matrix->snapshot().chanS, (ChannelArray{1, 0, 0, 0, 0, 0, 0, 0}));
    // The release is not saved.
    EXPECT_EQ(loadSettingsFile(state->paths.settingsPath).value("checkS"), "00000000");
}

// With the module detached, nothing is written, yet the state still follows: the release clears
// the second channel's neighbour and clears the pending flag.
TEST_F(ChannelMatrixTest, WithoutTheModuleNothingIsWrittenButTheReleaseStillClears) {
    load("11000000", "01000000");
    matrix->setModule(&module);
    matrix->setModule(nullptr);
    matrix->applyChannels();
    EXPECT_TRUE(matrix->snapshot().releasePending);
    matrix->releaseStep();
    EXPECT_TRUE(module.masks.empty());
    EXPECT_EQ(matrix->snapshot().chanS, (ChannelArray{0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(matrix->snapshot().releasePending);
}

// "01010101" sets bits 1, 3, 5 and 7, giving 0xAA. Every channel is held, so the release writes
// the same mask again rather than skipping the write.
TEST_F(ChannelMatrixTest, AllHeldWritesTheSameMaskAgain) {
    load("01010101", "11111111");
    matrix->setModule(&module);
    matrix->applyChannels();
    matrix->releaseStep();
    EXPECT_EQ(module.masks, (Masks{0xAA, 0xAA}));
}

TEST_F(ChannelMatrixTest, ADigitAboveOneIsOnAndSurvivesASave) {
    // A 2 counts as on in the mask (0x01) and is saved back as written, not rewritten as 1.
    load("20000000", "10000000");
    matrix->setModule(&module);
    matrix->applyChannels();
    matrix->saveChannels();
    EXPECT_EQ(module.masks, (Masks{0x01}));
    const SettingsList saved = loadSettingsFile(state->paths.settingsPath);
    EXPECT_EQ(saved.value("checkS"), "20000000");
    EXPECT_EQ(saved.value("checkU"), "10000000");
}

}  // namespace
