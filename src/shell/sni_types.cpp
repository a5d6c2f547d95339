/*
 * Converts images to the pixel form a StatusNotifierItem sends, and marshals the D-Bus structures
 * of the item and its menu for QtDBus. Each struct is written and read as one D-Bus structure,
 * with its fields in declaration order, matching the signatures given in the header. A menu layout
 * holds its children as variants, so it is written and read recursively. registerSniTypes must run
 * before any of these types crosses the bus.
 */
#include "shell/sni_types.h"

#include <QDBusMetaType>
#include <QtEndian>

namespace nembra {

SniPixmap toSniPixmap(const QImage& image) {
    // ARGB32 stores each pixel as one native 32-bit word with alpha in the top byte. Writing that
    // word big-endian gives the bytes A, R, G, B; for example, 0xFF102030 becomes FF 10 20 30.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // Sized width × height × 4 up front, so 16 × 16 gives 1024 bytes; qsizetype keeps the product
    // out of int.
    SniPixmap pixmap{argb.width(), argb.height(), QByteArray(qsizetype(argb.width()) * argb.height() * 4, '\0')};
    auto* out = reinterpret_cast<uchar*>(pixmap.argb.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        // Each pixel advances the output by 4 bytes, so the rows follow one another with no gaps.
        for (int x = 0; x < argb.width(); ++x, out += 4) qToBigEndian(row[x], out);
    }
    return pixmap;
}

QDBusArgument& operator<<(QDBusArgument& arg, const SniPixmap& pixmap) {
    arg.beginStructure();
    arg << pixmap.width << pixmap.height << pixmap.argb;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, SniPixmap& pixmap) {
    arg.beginStructure();
    arg >> pixmap.width >> pixmap.height >> pixmap.argb;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const SniToolTip& tip) {
    arg.beginStructure();
    arg << tip.iconName << tip.pixmaps << tip.title << tip.text;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, SniToolTip& tip) {
    arg.beginStructure();
    arg >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const MenuLayout& node) {
    arg.beginStructure();
    arg << node.id << node.properties;
    // The element type is declared as a variant even with no children, so an empty node still
    // marshals as av.
    arg.beginArray(QMetaType::fromType<QDBusVariant>());
    // Each child is wrapped in a variant of MenuLayout, which marshals through this same operator
    // one level deeper.
    for (const MenuLayout& child : node.children) arg << QDBusVariant(QVariant::fromValue(child));
    arg.endArray();
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, MenuLayout& node) {
    arg.beginStructure();
    arg >> node.id >> node.properties;
    // Cleared first, so that reading into a reused node keeps no children from an earlier layout.
    node.children.clear();
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        // qdbus_cast reads the child back through this operator, so the nesting is read
        // recursively.
        node.children.append(qdbus_cast<MenuLayout>(child.variant()));
    }
    arg.endArray();
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const MenuItemProperties& item) {
    arg.beginStructure();
    arg << item.id << item.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, MenuItemProperties& item) {
    arg.beginStructure();
    arg >> item.id >> item.properties;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const MenuEvent& event) {
    arg.beginStructure();
    arg << event.id << event.eventId << event.data << event.timestamp;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, MenuEvent& event) {
    arg.beginStructure();
    arg >> event.id >> event.eventId >> event.data >> event.timestamp;
    arg.endStructure();
    return arg;
}

void registerSniTypes() {
    // A function-local static runs the registrations once, and C++ makes its first initialisation
    // thread-safe.
    static const bool registered = [] {
        qDBusRegisterMetaType<SniPixmap>();
        qDBusRegisterMetaType<SniPixmaps>();
        qDBusRegisterMetaType<SniToolTip>();
        qDBusRegisterMetaType<MenuLayout>();
        qDBusRegisterMetaType<MenuItemProperties>();
        qDBusRegisterMetaType<MenuItemPropertiesList>();
        qDBusRegisterMetaType<MenuEvent>();
        qDBusRegisterMetaType<MenuEventList>();
        return true;
    }();
    (void)registered;
}

}  // namespace nembra
