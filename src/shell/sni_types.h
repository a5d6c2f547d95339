// The D-Bus structures of a StatusNotifierItem and of the menu it exports
// (com.canonical.dbusmenu), with their marshalling for QtDBus.
#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace nembra {

// One picture of IconPixmap, (iiay): ARGB32 pixels in network byte order.
struct SniPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
};
using SniPixmaps = QList<SniPixmap>;

SniPixmap toSniPixmap(const QImage& image);

// ToolTip, (sa(iiay)ss): icon name, icon pictures, title, text.
struct SniToolTip {
    QString iconName;
    SniPixmaps pixmaps;
    QString title;
    QString text;
};

// A menu node of GetLayout, (ia{sv}av): the children are variants holding
// nodes of the same type.
struct MenuLayout {
    int id = 0;
    QVariantMap properties;
    QList<MenuLayout> children;
};

// One item of GetGroupProperties, (ia{sv}).
struct MenuItemProperties {
    int id = 0;
    QVariantMap properties;
};
using MenuItemPropertiesList = QList<MenuItemProperties>;

// One event of EventGroup, (isvu).
struct MenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using MenuEventList = QList<MenuEvent>;

QDBusArgument& operator<<(QDBusArgument& arg, const SniPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& arg, SniPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& arg, const SniToolTip& tip);
const QDBusArgument& operator>>(const QDBusArgument& arg, SniToolTip& tip);
QDBusArgument& operator<<(QDBusArgument& arg, const MenuLayout& node);
const QDBusArgument& operator>>(const QDBusArgument& arg, MenuLayout& node);
QDBusArgument& operator<<(QDBusArgument& arg, const MenuItemProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& arg, MenuItemProperties& item);
QDBusArgument& operator<<(QDBusArgument& arg, const MenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& arg, MenuEvent& event);

// Makes the types above known to QtDBus; call before exporting an object
// that uses them. Repeated calls do nothing.
void registerSniTypes();

}  // namespace nembra

Q_DECLARE_METATYPE(nembra::SniPixmap)
Q_DECLARE_METATYPE(nembra::SniToolTip)
Q_DECLARE_METATYPE(nembra::MenuLayout)
Q_DECLARE_METATYPE(nembra::MenuItemProperties)
Q_DECLARE_METATYPE(nembra::MenuEvent)
