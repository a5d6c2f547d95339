// The text icon in the notification area and its menu.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "shell/balloon.h"

class QMenu;
class QSystemTrayIcon;

namespace nembra {

// The popup menu of the tray icon: "dat" (tag 0), the separator "tir"
// (tag 1), "about" (tag 2) and "exit1" (tag 3). Captions are Windows-1251;
// a caption of exactly "-" makes a separator line. A chosen item calls
// onMenuClick with its tag.
class TrayMenu {
public:
    TrayMenu(std::string_view menu0, std::string_view menu1, std::string_view menu2,
             std::function<void(int tag)> onMenuClick);
    ~TrayMenu();
    TrayMenu(const TrayMenu&) = delete;
    TrayMenu& operator=(const TrayMenu&) = delete;

    QMenu* menu() const { return menu_.get(); }

private:
    void addItem(const char* name, std::string_view caption, int tag, bool handled);

    std::unique_ptr<QMenu> menu_;
    std::function<void(int)> onMenuClick_;
};

// The icon: a white text on black, first "X" with no tip. A left click
// (the first click of a double click too) calls onClick; a right click opens
// the menu. Removed from the notification area when destroyed.
class TrayIcon {
public:
    TrayIcon(TrayMenu& menu, std::function<void()> onClick);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Windows-1251 texts. The tip is cut to 127 characters; empty means none.
    void setText(std::string_view text);
    void setHint(std::string_view hint);

    // A balloon over this icon, Windows-1251 texts.
    void showBalloon(BalloonIcon icon, std::string_view title, std::string_view text, int timeoutMs);

    QSystemTrayIcon& native() const { return *icon_; }

private:
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::function<void()> onClick_;
};

}  // namespace nembra
