// A QMenu's items on D-Bus (com.canonical.dbusmenu), for StatusNotifierItem
// hosts that draw the menu themselves. The menu is flat and fixed once
// exported: the item of action i has the id i + 1, the root 0. A "clicked"
// event triggers the action.
#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>

#include "shell/sni_types.h"

class QAction;
class QMenu;

namespace nembra {

// The label of an action's text in dbusmenu's mnemonic convention: Qt marks
// the mnemonic with '&' ("&&" is a plain '&'), dbusmenu with '_' ("__" is a
// plain '_').
QString dbusMenuLabel(const QString& actionText);

class DBusMenu : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version SCRIPTABLE true)
    Q_PROPERTY(QString TextDirection READ textDirection SCRIPTABLE true)
    Q_PROPERTY(QString Status READ status SCRIPTABLE true)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath SCRIPTABLE true)

public:
    static constexpr const char* kPath = "/MenuBar";

    // Exported on `bus` at kPath until destroyed.
    DBusMenu(QMenu& menu, QDBusConnection bus);
    ~DBusMenu() override;

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

    // The tree below parentId (the whole flat menu for the root).
    MenuLayout layout(int parentId, const QStringList& propertyNames) const;

public slots:
    Q_SCRIPTABLE uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                nembra::MenuLayout& layout);
    Q_SCRIPTABLE QList<nembra::MenuItemProperties> GetGroupProperties(const QList<int>& ids,
                                                                      const QStringList& propertyNames);
    Q_SCRIPTABLE QDBusVariant GetProperty(int id, const QString& name);
    Q_SCRIPTABLE void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    Q_SCRIPTABLE QList<int> EventGroup(const QList<nembra::MenuEvent>& events);
    Q_SCRIPTABLE bool AboutToShow(int id);
    Q_SCRIPTABLE QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

private:
    QAction* action(int id) const;
    QVariantMap properties(int id, const QStringList& names) const;
    bool handleEvent(int id, const QString& eventId);

    QMenu& menu_;
    QDBusConnection bus_;
};

}  // namespace nembra
