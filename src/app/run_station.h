#pragma once

#include <functional>
#include <string>

#include "core/clock.h"
#include "devices/hid_backend.h"

namespace nembra {

class Station;

// What the executable puts into the station: the shipped program its HID
// backend, test variants also hooks to watch it.
struct StationWiring {
    HidBackendFactory hidBackend;
    std::function<void(const std::string& iconText)> displayObserver;  // see StationOptions
    std::function<void(Station&)> started;                             // after start-up, before the event loop
};

// The main routine: loads the desktop module when there is a display (the
// station runs headless without it), makes the application object, starts
// the station and runs the event loop. Returns the process's exit code.
int runStation(int argc, char** argv, const StationWiring& wiring);

// True when a window system is reachable (DISPLAY or WAYLAND_DISPLAY set).
bool hasDisplay();

}  // namespace nembra
