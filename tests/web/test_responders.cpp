// The two page operations on a station's state: a request in, the answer's
// bytes and the state's changes out, the failed save included.
#include <gtest/gtest.h>

#include <vector>

#include "core/channel_matrix.h"
#include "core/errors.h"
#include "core/station_state.h"
#include "support/manual_clock.h"
#include "support/recording_module.h"
#include "support/temp_folder.h"
#include "weather/forecast.h"
#include "web/camera_page.h"
#include "web/camera_responder.h"
#include "web/thermo_page.h"
#include "web/thermo_responder.h"

using namespace nembra;

namespace {

using test::RecordingModule;

// Each test gets a fresh temp folder, a clock fixed at 21:04:05 and a RecordingModule whose masks
// list what the channels wrote; members are built in declaration order, so state can use folder
// and clock, and channels can use state.
class Responders : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings file must exist before the state loads it, and the channels read their
        // arrays from the loaded state, so these steps keep this order.
        ensureSettingsFile(state.paths.settingsPath);
        state.loadSettings();
        channels.loadFromSettings();
        channels.setModule(&module);
    }

    test::TempFolder folder{"nembra-responders"};
    test::ManualClock clock{{2026, 12, 16, 21, 4, 5, 0}};
    StationState state{AppPaths::inFolder(folder.path()), clock};
    ChannelMatrix channels{state};
    RecordingModule module;
};

}  // namespace

TEST_F(Responders, ThermometerPageShowsTheStateAndKeepsTheLastUnitChoice) {
    state.curTemp = -5;
    state.t13 = 4;
    state.t21 = -1;
    state.sensorStatus = "датчик активен"_cp;
    ThermoResponder thermo(state);
    auto expected = [&](bool fahrenheit) {
        return thermoPageText({.curTemp = -5,
                               .fahrenheitMode = fahrenheit,
                               .sensorStatus = state.sensorStatus,
                               .forecast = frostForecast(4, -1),
                               .timeOfDay = "21:04:05"});
    };
    // The clock's 21:04:05 and the forecast from t13 = 4 and t21 = -1 appear in every expected
    // page; only the unit flag differs.
    EXPECT_EQ(thermo.thermoPage("GET / HTTP/1.0\r\n\r\n"), expected(false));
    EXPECT_EQ(thermo.thermoPage("GET /?mode=2 HTTP/1.0\r\n\r\n"), expected(true));
    EXPECT_EQ(thermo.thermoPage("GET / HTTP/1.0\r\n\r\n"), expected(true)) << "the choice is kept for every client";
    EXPECT_EQ(thermo.thermoPage("GET /?mode=1 HTTP/1.0\r\n\r\n"), expected(false));
}

TEST_F(Responders, CameraRequestSwitchesSavesAndWritesTheOutputs) {
    state.moduleStatus = "Varkel активен"_cp;
    CameraResponder camera(state, channels);
    const auto answer = camera.cameraPage("GET /?ch0=1&ch3=1&sh3=1 HTTP/1.0\r\n\r\n");

    // ch0 and ch3 switch channels 0 and 3 on, and sh3 sets the hold for channel 3 only.
    const ChannelArray states{1, 0, 0, 1, 0, 0, 0, 0}, holds{0, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(answer, cameraPageText({.moduleStatus = state.moduleStatus,
                                      .imgUrl = "http://camera.local/webcam/path/image.jpg",
                                      .chanS = states,
                                      .chanU = holds}));
    // One mask per request, with bit i set for channel i: channels 0 and 3 give 1 + 8 = 0x09.
    EXPECT_EQ(module.masks, (std::vector<std::uint8_t>{0x09}));
    const SettingsList saved = loadSettingsFile(state.paths.settingsPath);
    // The saved strings hold one digit per channel, in channel order.
    EXPECT_EQ(saved.value("checkS"), "10010000");
    EXPECT_EQ(saved.value("checkU"), "00010000");
    EXPECT_TRUE(channels.snapshot().releasePending);
}

TEST_F(Responders, FailedSaveKeepsTheNewStatesInMemoryAndTheModuleUntouched) {
    CameraResponder camera(state, channels);
    std::filesystem::remove_all(folder.path());  // nowhere to save
    EXPECT_THROW(camera.cameraPage("GET /?ch5=1&sh5=1 HTTP/1.0\r\n\r\n"), FileError);
    // The new states stay in memory and in the state's settings, yet no mask reached the module,
    // so the module is only written after a successful save.
    EXPECT_EQ(channels.snapshot().chanS, (ChannelArray{0, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(state.settingValue("checkS"), "00000100");
    EXPECT_TRUE(module.masks.empty());
}
