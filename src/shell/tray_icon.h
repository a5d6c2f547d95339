// The text icon in the notification area and its menu.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <functional>
#include <memory>
#include <string_view>

#include "shell/balloon.h"

class QMenu;
class QSystemTrayIcon;

namespace nembra {

class SniItem;
class SniWatch;

// The popup menu of the tray icon: "dat" (tag 0), the separator "tir"
// (tag 1), "about" (tag 2) and "exit1" (tag 3). Captions are Windows-1251;
// a caption of exactly "-" makes a separator line, which shows no text. A
// chosen item calls onMenuClick with its tag.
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
//
// It goes to a StatusNotifierItem host when the bus has one, with pictures of
// 16, 22, 24 and 32 pixels, and to an XEmbed tray otherwise, with the 16
// pixel picture alone (the XEmbed icon paints the picture that best fits its
// 22 pixel window). It moves when a host comes or goes, as when the panel
// starts after the programs of a login. The host hears of a picture or tip
// only when it changes.
class TrayIcon {
public:
    TrayIcon(TrayMenu& menu, std::function<void()> onClick, QDBusConnection bus = QDBusConnection::sessionBus());
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Windows-1251 texts. The tip is cut to 127 characters; empty means none.
    void setText(std::string_view text);
    void setHint(std::string_view hint);

    // A balloon over this icon, Windows-1251 texts; a desktop notification
    // while the icon is a StatusNotifierItem, and `unanswered` when no
    // notification service takes it.
    void showBalloon(BalloonIcon icon, std::string_view title, std::string_view text, int timeoutMs,
                     std::function<void()> unanswered = {});

    // The icon on the XEmbed tray; null while it is a StatusNotifierItem.
    QSystemTrayIcon* xembedIcon() const { return xembed_.get(); }
    // The icon as a StatusNotifierItem; null while it is on the XEmbed tray.
    SniItem* sniItem() const { return sni_.get(); }

private:
    void showOn(bool statusNotifierHost);
    void showXEmbed();
    void showSni();
    void sendPicture();
    void sendTip();

    TrayMenu& menu_;
    std::function<void()> onClick_;
    QDBusConnection bus_;
    QString text_;
    QString tip_;
    std::unique_ptr<SniWatch> watch_;
    std::unique_ptr<QSystemTrayIcon> xembed_;
    std::unique_ptr<SniItem> sni_;
};

}  // namespace nembra
