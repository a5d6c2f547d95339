/*
 * Serves a QMenu's actions over com.canonical.dbusmenu. action() maps item ids to the menu's
 * current actions, and properties() builds each item's map, filtered by the requested names. The
 * layout, property and event calls all go through these two, and clicks reach the action through
 * the event loop.
 */
#include "shell/dbus_menu.h"

#include <QAction>
#include <QMenu>

namespace nembra {

namespace {

constexpr int kRootId = 0;
constexpr uint kLayoutRevision = 1;  // the menu never changes once exported

QVariantMap only(const QVariantMap& all, const QStringList& names) {
    // An empty name list asks for every property the item has; a requested name the item lacks is
    // simply absent.
    if (names.isEmpty()) return all;
    QVariantMap chosen;
    for (const QString& name : names)
        if (all.contains(name)) chosen.insert(name, all.value(name));
    return chosen;
}

}  // namespace

// Example: "Save && E_xit &Now" becomes "Save & E__xit _Now", and a lone '&' at the end becomes
// '_'.
QString dbusMenuLabel(const QString& actionText) {
    QString label;
    for (qsizetype i = 0; i < actionText.size(); ++i) {
        const QChar c = actionText[i];
        if (c == u'_') {
            label += QStringLiteral("__");
        } else if (c == u'&') {
            const bool escaped = i + 1 < actionText.size() && actionText[i + 1] == u'&';
            label += escaped ? u'&' : u'_';
            if (escaped) ++i;
        } else {
            label += c;
        }
    }
    return label;
}

DBusMenu::DBusMenu(QMenu& menu, QDBusConnection bus) : menu_(menu), bus_(std::move(bus)) {
    registerSniTypes();
    bus_.registerObject(QString::fromLatin1(kPath), this, QDBusConnection::ExportScriptableContents);
}

DBusMenu::~DBusMenu() { bus_.unregisterObject(QString::fromLatin1(kPath)); }

QAction* DBusMenu::action(int id) const {
    const QList<QAction*> actions = menu_.actions();
    // The menu's action list is read on each call, so id 0, negative ids and ids past the end give
    // null.
    return id >= 1 && id <= actions.size() ? actions[id - 1] : nullptr;
}

QVariantMap DBusMenu::properties(int id, const QStringList& names) const {
    QVariantMap all;
    if (id == kRootId) {
        all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    } else if (const QAction* item = action(id)) {
        // Only what differs from dbusmenu's defaults (a visible, enabled,
        // standard item with an empty label).
        if (item->isSeparator()) all.insert(QStringLiteral("type"), QStringLiteral("separator"));
        if (!item->text().isEmpty()) all.insert(QStringLiteral("label"), dbusMenuLabel(item->text()));
        if (!item->isEnabled()) all.insert(QStringLiteral("enabled"), false);
        if (!item->isVisible()) all.insert(QStringLiteral("visible"), false);
    }
    return only(all, names);
}

MenuLayout DBusMenu::layout(int parentId, const QStringList& propertyNames) const {
    MenuLayout node{parentId, properties(parentId, propertyNames), {}};
    if (parentId == kRootId)
        for (int id = 1; id <= menu_.actions().size(); ++id)
            node.children.append(MenuLayout{id, properties(id, propertyNames), {}});
    return node;
}

uint DBusMenu::GetLayout(int parentId, int /*recursionDepth*/, const QStringList& propertyNames,
                         MenuLayout& layoutOut) {
    // recursionDepth is ignored because the root's layout already holds every item and no other id
    // has children.
    layoutOut = layout(parentId, propertyNames);
    return kLayoutRevision;
}

MenuItemPropertiesList DBusMenu::GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames) {
    MenuItemPropertiesList items;
    for (int id : ids)
        if (id == kRootId || action(id)) items.append({id, properties(id, propertyNames)});
    return items;
}

QDBusVariant DBusMenu::GetProperty(int id, const QString& name) {
    // An unknown id, or a property the item does not carry, gives an empty QVariant.
    return QDBusVariant(properties(id, {name}).value(name));
}

void DBusMenu::Event(int id, const QString& eventId, const QDBusVariant&, uint) { handleEvent(id, eventId); }

QList<int> DBusMenu::EventGroup(const QList<MenuEvent>& events) {
    QList<int> unknown;
    for (const MenuEvent& event : events)
        if (!handleEvent(event.id, event.eventId)) unknown.append(event.id);
    return unknown;
}

// The menu is fixed, so this never asks for an update before showing.
bool DBusMenu::AboutToShow(int) { return false; }

QList<int> DBusMenu::AboutToShowGroup(const QList<int>&, QList<int>& idErrors) {
    idErrors.clear();
    return {};
}

bool DBusMenu::handleEvent(int id, const QString& eventId) {
    QAction* item = action(id);
    // The root accepts events but has no action. Events other than "clicked", and clicks on
    // disabled items or separators, are accepted and ignored.
    if (id != kRootId && !item) return false;
    // Triggered from the event loop, not inside the D-Bus call: the action
    // may end the program or open a modal box.
    if (item && eventId == QLatin1String("clicked") && item->isEnabled() && !item->isSeparator())
        QMetaObject::invokeMethod(item, &QAction::trigger, Qt::QueuedConnection);
    return true;
}

}  // namespace nembra
