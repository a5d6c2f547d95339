#pragma once

namespace nembra {

// The main routine: decides between the full desktop program and the
// headless one, starts the station and runs the event loop. Returns the
// process's exit code.
int runStation(int argc, char** argv);

// True when a window system is reachable (DISPLAY or WAYLAND_DISPLAY set).
bool hasDisplay();

}  // namespace nembra
