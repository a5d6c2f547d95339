// The HID backend of the shipped station: hidapi on Linux hidraw for listing,
// opening, reading and writing, and a libudev monitor on the event loop for
// hot-plug.
#pragma once

#include <memory>

#include "devices/hid_backend.h"

namespace nembra {

// Null when the HID library cannot be initialised: the station then runs
// without devices.
std::unique_ptr<HidBackend> makeHidapiBackend();

}  // namespace nembra
