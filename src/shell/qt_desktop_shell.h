// The desktop shell on Qt Widgets and xcb: the tray icon and menu, the
// notice, the hot key and the error box, following the station's calls.
#pragma once

#include <QMessageBox>
#include <memory>

#include "shell/desktop_shell.h"
#include "shell/hot_keys.h"
#include "shell/notice_window.h"
#include "shell/tray_icon.h"

namespace nembra {

// Each member below stays null until its own call creates it; the calls that use the notice or the
// tray icon check for that first.
class QtDesktopShell final : public DesktopShell {
public:
    QtDesktopShell();
    ~QtDesktopShell() override;

    std::unique_ptr<QCoreApplication> createApplication(int& argc, char** argv) override;
    void initNotice() override;
    void showNotice(const std::string& text, std::function<void()> done) override;
    void createTray(const std::string& menu0, const std::string& menu1, const std::string& menu2,
                    std::function<void(int tag)> onMenuClick, std::function<void()> onClick) override;
    void removeTray() override;
    void setTrayText(const std::string& text, const std::string& hint) override;
    void showBalloon(BalloonIcon icon, const std::string& title, const std::string& text, int timeoutMs) override;
    int registerHotKeys(std::function<void()> onPress) override;
    void unregisterHotKeys() override;
    void showErrorBox(const std::string& title, const std::string& text) override;

private:
    void showBalloonBox(BalloonIcon icon, const std::string& title, const std::string& text, int timeoutMs);

    std::unique_ptr<NoticeWindow> notice_;
    // Holds only the newest balloon box; a new one replaces and destroys the old one.
    std::unique_ptr<QMessageBox> balloonBox_;
    // The icon refers to this menu, so the destructor and removeTray reset the icon first.
    std::unique_ptr<TrayMenu> trayMenu_;
    std::unique_ptr<TrayIcon> trayIcon_;
    // Reset by unregisterHotKeys and first in the destructor.
    std::unique_ptr<HotKeys> hotKeys_;
};

}  // namespace nembra
