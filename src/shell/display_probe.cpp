/*
 * Checks, before Qt starts, whether the platform it would choose can connect. unreachableDisplays
 * reads QT_QPA_PLATFORM's choices, probes DISPLAY with an xcb connection and WAYLAND_DISPLAY with
 * a Unix socket connect, and collects the names it tried. A single answering display, or any
 * platform other than xcb or wayland*, is enough to report nothing.
 */
#include "shell/display_probe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace nembra {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string waylandSocketPath(const std::string& display) {
    // A relative name is joined to XDG_RUNTIME_DIR, so "wayland-0" becomes
    // "$XDG_RUNTIME_DIR/wayland-0". Without that variable there is no path and the probe fails.
    if (!display.empty() && display.front() == '/') return display;
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    return runtime.empty() ? std::string() : runtime + "/" + display;
}

std::vector<std::string> platformChoices() {
    std::vector<std::string> choices;
    std::istringstream list(environment("QT_QPA_PLATFORM"));
    for (std::string entry; std::getline(list, entry, ';');)
        if (!entry.empty()) choices.push_back(entry.substr(0, entry.find(':')));  // arguments follow ':'
    return choices;
}

// One display tried, and whether it answered.
struct Attempt {
    std::string name;
    bool answered;
};

void tryX(std::vector<Attempt>& attempts) {
    const std::string display = environment("DISPLAY");
    if (!display.empty()) attempts.push_back({display, xServerAnswers(display.c_str())});
}

void tryWayland(std::vector<Attempt>& attempts) {
    const std::string display = environment("WAYLAND_DISPLAY");
    if (!display.empty()) attempts.push_back({display, waylandAnswers(display.c_str())});
}

}  // namespace

bool xServerAnswers(const char* display) {
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display, &screen);
    const bool answered = xcb_connection_has_error(connection) == 0;
    // The connection object is freed whether or not it connected.
    xcb_disconnect(connection);
    return answered;
}

bool waylandAnswers(const char* display) {
    const std::string path = waylandSocketPath(display);
    sockaddr_un address{};
    // sun_path must also hold the terminating zero byte, so a path of its full size or longer is
    // refused.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return answered;
}

std::optional<std::string> unreachableDisplays() {
    std::vector<Attempt> attempts;
    const std::vector<std::string> choices = platformChoices();
    if (choices.empty()) {
        tryX(attempts);
        tryWayland(attempts);
    }
    for (const std::string& platform : choices) {
        if (platform == "xcb") {
            tryX(attempts);
        } else if (platform.rfind("wayland", 0) == 0) {
            tryWayland(attempts);
        } else {
            // This returns at the first such choice, whatever was tried before it: "xcb;offscreen"
            // reports nothing even with no X server.
            return std::nullopt;  // offscreen, vnc, eglfs and the like need no display of ours
        }
    }
    std::string names;
    for (const Attempt& attempt : attempts) {
        if (attempt.answered) return std::nullopt;
        // Example: DISPLAY ":0" and WAYLAND_DISPLAY "wayland-0", both failing, give ":0 or
        // wayland-0".
        names += (names.empty() ? "" : " or ") + attempt.name;
    }
    return names;
}

}  // namespace nembra
