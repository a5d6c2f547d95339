// The entry point of the desktop module (nembra-desktop.so).
#include "shell/qt_desktop_shell.h"

extern "C" nembra::DesktopShell* nembra_create_desktop_shell() { return new nembra::QtDesktopShell(); }
