/*
 * Tests serviceHoldsPortsLine and systemServiceActive. The hint line is produced only when the
 * listen failure is an address-in-use error and the marker path exists, as a dangling link or as a
 * plain file. The Markers fixture builds the three marker kinds in a temporary folder before each
 * test. listenFailure supplies the failure texts that the hint inspects, so the tests match the
 * server's own wording.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "app/service_hint.h"
#include "http/listen_socket.h"
#include "support/temp_folder.h"

namespace nembra {
namespace {

// What systemd keeps for an active unit: a link to its invocation id, which
// points nowhere; a plain file stands for any other form it might take.
struct Markers : ::testing::Test {
    test::TempFolder folder;
    std::filesystem::path active = folder / "invocation:nembra.service";
    std::filesystem::path plain = folder / "plain";
    std::filesystem::path missing = folder / "missing";

    void SetUp() override {
        // The link's target is never created, so the link dangles; an existence check that
        // followed links would call this service inactive.
        std::filesystem::create_symlink("0123456789abcdef0123456789abcdef", active);
        test::writeFile(plain, "x");
    }
};

// Each case varies one input from the told case: the marker, the errno behind the listen failure,
// or a reason that is no listen failure at all.
TEST_F(Markers, OnlyAPortInUseWhileTheServiceRunsGetsTheLine) {
    const std::string inUse = listenFailure(500, EADDRINUSE);
    const struct {
        const char* what;
        std::string reason;
        std::filesystem::path marker;
        bool told;
    } cases[] = {
        {"in use, service active (a dangling link)", inUse, active, true},
        {"in use, service active (a file)", inUse, plain, true},
        {"in use by something else", inUse, missing, false},
        {"no capability", listenFailure(500, EACCES), active, false},
        {"address not available", listenFailure(500, EADDRNOTAVAIL), active, false},
        {"not a port", "the value of WEB-ServerT Port is wrong: 'x' is not a valid integer value", active, false},
    };
    for (const auto& c : cases) {
        // The port list only feeds the text of the line; here just its presence is checked.
        const auto line = serviceHoldsPortsLine(c.reason, c.marker, {500, 501});
        EXPECT_EQ(line.has_value(), c.told) << c.what;
    }
}

TEST_F(Markers, TheLineNamesThePagesAndHowToStopTheService) {
    const auto line = serviceHoldsPortsLine(listenFailure(8500, EADDRINUSE), active, {8500, 8501});
    ASSERT_TRUE(line);
    EXPECT_EQ(*line,
              "the system service nembra.service already runs and holds the ports: its pages are at "
              "http://localhost:8500/ and http://localhost:8501/; stop it with \"systemctl stop nembra\" to run "
              "nembra at the desktop");
}

TEST_F(Markers, OnlyAnExistingMarkerCounts) {
    EXPECT_TRUE(systemServiceActive(active));
    EXPECT_FALSE(systemServiceActive(missing));
    // A path below a regular file cannot exist; this must read as inactive rather than throw.
    EXPECT_FALSE(systemServiceActive(plain / "below a file"));
}

}  // namespace
}  // namespace nembra
