// The entry point of the desktop module (nembra-desktop.so).
#include "shell/qt_desktop_shell.h"

namespace {

nembra::DesktopShell* createDesktopShell() { return new nembra::QtDesktopShell(); }

constexpr nembra::DesktopModule kModule{NEMBRA_MODULE_HEADER("desktop"), createDesktopShell};

}  // namespace

NEMBRA_MODULE_ENTRY(kModule)
