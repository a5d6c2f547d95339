// The voice plug-in loader with real libraries: a recording one, one without
// the export, and the plug-in we ship.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/voice_plugin.h"
#include "support/temp_folder.h"

using namespace nembra;
using nembra::test::readFile;
namespace fs = std::filesystem;

namespace {

// A library still mapped into the process shows its path in /proc/self/maps, so its absence after
// a call shows that the loader closed it.
bool loadedInProcess(const fs::path& library) {
    return readFile("/proc/self/maps").find(library.string()) != std::string::npos;
}

}  // namespace

class VoicePlugin : public ::testing::Test {
protected:
    // Each test points NEMBRA_TEST_PLUGIN_LOG at calls.log in its own folder, where the recording
    // library leaves one line per call. TearDown removes the variable so it cannot leak into other
    // tests.
    void SetUp() override { setenv("NEMBRA_TEST_PLUGIN_LOG", log.c_str(), 1); }
    void TearDown() override { unsetenv("NEMBRA_TEST_PLUGIN_LOG"); }
    nembra::test::TempFolder folder{"nembra-voice"};
    fs::path dir = folder.path();
    fs::path log = dir / "calls.log";
};

// The plug-in for key "tem" is the file vx_tem.so in the folder. The log lines "-7 2" and "23 2"
// show that the signed value and the mode arrive unchanged. The maps check after each call shows
// the library is unloaded every time.
TEST_F(VoicePlugin, CallsKeyWithSignedValueAndModeThenUnloads) {
    fs::copy_file(RECORDING_PLUGIN, dir / "vx_tem.so");
    const AppPaths paths = AppPaths::inFolder(dir);
    EXPECT_TRUE(callVoicePlugin(paths, -7, 2, "tem"));
    EXPECT_FALSE(loadedInProcess(dir / "vx_tem.so"));
    EXPECT_TRUE(callVoicePlugin(paths, 23, 2, "tem"));
    EXPECT_EQ(readFile(log), "-7 2\n23 2\n");
    EXPECT_FALSE(loadedInProcess(dir / "vx_tem.so"));
}

TEST_F(VoicePlugin, MissingFileOrExportDoesNothing) {
    const AppPaths paths = AppPaths::inFolder(dir);
    // No file at all: false, and nothing is loaded.
    EXPECT_FALSE(callVoicePlugin(paths, 1, 2, "tem"));
    fs::copy_file(NO_KEY_PLUGIN, dir / "vx_tem.so");
    EXPECT_FALSE(callVoicePlugin(paths, 1, 2, "tem"));  // the export would abort
    EXPECT_FALSE(loadedInProcess(dir / "vx_tem.so"));
    // A file that is no library must also give false rather than an exception.
    std::ofstream(dir / "vx_bad.so") << "not a library";
    EXPECT_FALSE(callVoicePlugin(paths, 1, 2, "bad"));
    // No log file means the recording code never ran in any of the three calls.
    EXPECT_FALSE(fs::exists(log));
}

namespace {

struct Wav {
    int sampleRate = 0;
    std::vector<std::int16_t> samples;
};

// Accepts only a RIFF/WAVE file with its data size at offset 40 and the sample rate at offset 24.
// The file size must equal 44 plus the data size, or the result is an empty Wav with rate 0.
// Samples are read as little-endian 16-bit values.
Wav readWav(const fs::path& path) {
    const std::string bytes = readFile(path);
    Wav wav;
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 8, "WAVEfmt ") != 0) return wav;
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
    };
    wav.sampleRate = int(u32(24));
    const std::uint32_t dataBytes = u32(40);
    // For example, a data size of 32000 requires a 32044-byte file and yields 16000 samples.
    if (bytes.size() != 44 + dataBytes) return {};
    for (std::size_t i = 44; i + 1 < bytes.size(); i += 2)
        wav.samples.push_back(std::int16_t(std::uint8_t(bytes[i]) | std::uint8_t(bytes[i + 1]) << 8));
    return wav;
}

// Counts every sample as one frame: 24000 samples at 16000 Hz give 1.5 s, and a rate of 0 gives 0
// rather than a division by zero.
double seconds(const Wav& w) { return w.sampleRate ? double(w.samples.size()) / w.sampleRate : 0; }

// Root mean square of the samples: samples of 300 and -300 give exactly 300, the threshold used
// below.
double loudness(const Wav& w) {
    double sum = 0;
    for (auto s : w.samples) sum += double(s) * s;
    return w.samples.empty() ? 0 : std::sqrt(sum / double(w.samples.size()));
}

}  // namespace

// NEMBRA_VX_TEM_WAV names the file the shipped plug-in writes. Its output must have a plausible
// rate, length and loudness. Speaking -27 must take over half again as long as speaking 1.
TEST_F(VoicePlugin, ShippedPluginSpeaksTheTemperatureIntoAWavFile) {
    fs::copy_file(VX_TEM_PLUGIN, dir / "vx_tem.so");
    const AppPaths paths = AppPaths::inFolder(dir);
    auto speak = [&](std::int32_t celsius) {
        const fs::path wavPath = dir / ("speech" + std::to_string(celsius) + ".wav");
        // Set only around the call, so each temperature lands in its own file named by the value.
        setenv("NEMBRA_VX_TEM_WAV", wavPath.c_str(), 1);
        EXPECT_TRUE(callVoicePlugin(paths, celsius, 2, "tem"));
        unsetenv("NEMBRA_VX_TEM_WAV");
        return readWav(wavPath);
    };
    const Wav longer = speak(-27);  // "минус двадцать семь градусов"
    const Wav shorter = speak(1);   // "один градус", after a full unload and reload
    for (const Wav* w : {&longer, &shorter}) {
        EXPECT_GT(w->sampleRate, 8000);
        EXPECT_GT(seconds(*w), 0.5);
        EXPECT_LT(seconds(*w), 6.0);
        EXPECT_GT(loudness(*w), 300.0) << "speech, not silence";
    }
    // Compares only the lengths of the two phrases, so the test does not depend on the exact
    // sound.
    EXPECT_GT(seconds(longer), seconds(shorter) * 1.5);
}
