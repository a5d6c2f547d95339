// The icon as a StatusNotifierItem (org.kde.StatusNotifierItem) on the
// session bus, for desktops whose tray host speaks D-Bus. Exported at
// /StatusNotifierItem under a name of its own, registered with the watcher,
// with the menu beside it at /MenuBar; gone from the host when destroyed.
#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <functional>
#include <memory>

#include "shell/balloon.h"
#include "shell/dbus_menu.h"
#include "shell/sni_types.h"

class QMenu;

namespace nembra {

class SniItem : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ id)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ empty)
    Q_PROPERTY(nembra::SniPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(nembra::SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menuPath)

public:
    // onActivate: a left click (one per double click). Nothing shows before
    // show().
    SniItem(QMenu& menu, std::function<void()> onActivate, QDBusConnection bus);
    ~SniItem() override;

    // Registers the item with the watcher, which hands it to the host.
    void show();

    // The pictures, 16 pixels first, and the tip; once shown, each change is
    // announced to the host.
    void setPictures(const SniPixmaps& pictures);
    void setTip(const QString& tip);
    // A desktop notification (org.freedesktop.Notifications) in place of a
    // balloon. `unanswered` runs when no notification service takes it (none
    // on the bus, an error, no answer within kNotifyTimeoutMs), so that the
    // caller can show it another way.
    void notify(BalloonIcon icon, const QString& title, const QString& text, int timeoutMs,
                std::function<void()> unanswered);
    static constexpr int kNotifyTimeoutMs = 3000;

    // The bus name the item is registered under.
    QString serviceName() const { return serviceName_; }

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const;
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString empty() const { return {}; }
    SniPixmaps iconPixmap() const { return pictures_; }
    SniToolTip toolTip() const { return {{}, {}, tip_, {}}; }
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menuPath() const { return QDBusObjectPath(QString::fromLatin1(DBusMenu::kPath)); }

public slots:
    Q_SCRIPTABLE void Activate(int x, int y);
    Q_SCRIPTABLE void SecondaryActivate(int x, int y);
    Q_SCRIPTABLE void ContextMenu(int x, int y);
    Q_SCRIPTABLE void Scroll(int delta, const QString& orientation);

signals:
    Q_SCRIPTABLE void NewIcon();
    Q_SCRIPTABLE void NewToolTip();

private:
    QMenu& menu_;
    std::function<void()> onActivate_;
    QDBusConnection bus_;
    QString serviceName_;
    std::unique_ptr<DBusMenu> dbusMenu_;
    SniPixmaps pictures_;
    QString tip_;
    bool shown_ = false;
    QElapsedTimer sinceActivate_;
};

}  // namespace nembra
