// Whether the display named in the environment answers, asked before Qt is:
// Qt ends the process with an abort when its platform cannot connect.
#pragma once

#include <optional>
#include <string>

namespace nembra {

// An X server answers on `display` (a DISPLAY value).
bool xServerAnswers(const char* display);

// A Wayland compositor accepts a connection on `display` (a WAYLAND_DISPLAY
// value: a socket name in $XDG_RUNTIME_DIR or an absolute path).
bool waylandAnswers(const char* display);

// Nothing when the platform Qt would use can start: one of QT_QPA_PLATFORM's
// choices (xcb or wayland*; any other is taken as able) or, without it,
// DISPLAY or WAYLAND_DISPLAY answers. Otherwise the displays that were tried,
// as "a or b" (empty when none was named).
std::optional<std::string> unreachableDisplays();

}  // namespace nembra
