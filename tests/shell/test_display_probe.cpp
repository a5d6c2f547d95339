// Whether the display named in the environment answers, decided before Qt is
// asked: real sockets in a temporary folder stand in for compositors.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "shell/display_probe.h"
#include "support/temp_folder.h"

using namespace nembra;

namespace {

// A Unix stream socket bound at `path`, listening or (a socket left behind
// by a compositor that has gone) not.
class SocketFile {
public:
    SocketFile(const std::string& path, bool listening) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << path;
        if (listening) {
            EXPECT_EQ(::listen(fd_, 4), 0);
        }
    }
    ~SocketFile() { ::close(fd_); }

private:
    int fd_;
};

// Sets variables for one scope (an empty value unsets one) and restores them.
class Environment {
public:
    explicit Environment(const std::map<std::string, std::string>& values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            set(name, value.empty() ? std::nullopt : std::optional<std::string>(value));
        }
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) set(name, value);
    }

private:
    static void set(const std::string& name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

// A display name no X server of this machine has.
std::string unusedXDisplay() {
    int number = 99;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
    return ":" + std::to_string(number);
}

}  // namespace

TEST(DisplayProbe, XServers) {
    EXPECT_FALSE(xServerAnswers(unusedXDisplay().c_str()));
    EXPECT_FALSE(xServerAnswers("not a display"));
}

TEST(DisplayProbe, WaylandSocketsByNameOrPath) {
    test::TempFolder runtime;
    SocketFile live((runtime / "wayland-live").string(), true);
    SocketFile stale((runtime / "wayland-stale").string(), false);
    Environment env({{"XDG_RUNTIME_DIR", runtime.path().string()}});
    EXPECT_TRUE(waylandAnswers("wayland-live"));
    EXPECT_TRUE(waylandAnswers((runtime / "wayland-live").c_str()));
    EXPECT_FALSE(waylandAnswers("wayland-stale")) << "nobody listens";
    EXPECT_FALSE(waylandAnswers("wayland-missing"));
    EXPECT_FALSE(waylandAnswers(std::string(200, 'w').c_str())) << "longer than a socket path";
}

TEST(DisplayProbe, TheDisplaysQtWouldTry) {
    test::TempFolder runtime;
    SocketFile live((runtime / "wayland-live").string(), true);
    const std::string nothing = unusedXDisplay();
    struct Case {
        const char *platform, *display, *wayland;
        std::optional<std::string> unreachable;
    };
    const Case cases[] = {
        {"", nothing.c_str(), "", nothing},
        {"", "", "wayland-gone", "wayland-gone"},
        {"", nothing.c_str(), "wayland-gone", nothing + " or wayland-gone"},
        {"", nothing.c_str(), "wayland-live", std::nullopt},  // Qt falls back to Wayland
        {"xcb", nothing.c_str(), "wayland-live", nothing},    // but not when told to use X
        {"wayland", nothing.c_str(), "wayland-live", std::nullopt},
        {"wayland-egl;xcb", nothing.c_str(), "wayland-gone", "wayland-gone or " + nothing},  // in its order
        {"xcb:dpi=96", "", "", ""},                                                          // nothing named at all
        {"offscreen", nothing.c_str(), "", std::nullopt},                                    // needs no display
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "QT_QPA_PLATFORM=" << c.platform << " DISPLAY=" << c.display
                                        << " WAYLAND_DISPLAY=" << c.wayland);
        Environment env({{"XDG_RUNTIME_DIR", runtime.path().string()},
                         {"QT_QPA_PLATFORM", c.platform},
                         {"DISPLAY", c.display},
                         {"WAYLAND_DISPLAY", c.wayland}});
        EXPECT_EQ(unreachableDisplays(), c.unreachable);
    }
}
