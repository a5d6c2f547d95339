// What the station sees of the desktop: the tray icon and its menu, balloons,
// the slide-in notice, the hot key and the error box. The implementation
// (Qt Widgets, xcb) lives in a run-time module, loaded only when a display is
// present and before any application object exists, since it makes the
// application object itself. Texts are Windows-1251.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/module_header.h"
#include "shell/balloon.h"

class QCoreApplication;

namespace nembra {

class DesktopShell {
public:
    virtual ~DesktopShell() = default;

    // The application object of a desktop run. Called once, first. Null,
    // after one line on standard error, when the display cannot be opened:
    // the station then runs headless instead of aborting.
    virtual std::unique_ptr<QCoreApplication> createApplication(int& argc, char** argv) = 0;

    // splashInit: builds the hidden notice panel.
    virtual void initNotice() = 0;
    // Shows a text in the notice; `done` runs once the panel has gone.
    virtual void showNotice(const std::string& text, std::function<void()> done) = 0;

    // The icon ("X" at first) and its menu with the three captions; a chosen
    // item calls onMenuClick with its tag, a left click onClick.
    virtual void createTray(const std::string& menu0, const std::string& menu1, const std::string& menu2,
                            std::function<void(int tag)> onMenuClick, std::function<void()> onClick) = 0;
    // Removes the icon from the notification area.
    virtual void removeTray() = 0;
    // Icon text and tip; nothing without an icon.
    virtual void setTrayText(const std::string& text, const std::string& hint) = 0;
    virtual void showBalloon(BalloonIcon icon, const std::string& title, const std::string& text, int timeoutMs) = 0;

    // Super+1 calls onPress once per press until unregistered. Returns how
    // many key grabs are held (0 where there are no hot keys).
    virtual int registerHotKeys(std::function<void()> onPress) = 0;
    virtual void unregisterHotKeys() = 0;

    // A modal error box; returns when the user has closed it.
    virtual void showErrorBox(const std::string& title, const std::string& text) = 0;
};

// The module's entry table.
struct DesktopModule {
    ModuleHeader header;
    DesktopShell* (*createDesktopShell)();
};
inline constexpr const char* kDesktopModuleFile = "nembra-desktop.so";

}  // namespace nembra
