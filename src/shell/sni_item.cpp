#include "shell/sni_item.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QMenu>
#include <atomic>

#include "shell/sni_watch.h"

namespace nembra {

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";

// A name of the form the item protocol asks for, new for every item of the
// process: a host may still hold on to a name that was just released.
QString newServiceName() {
    static std::atomic<int> serial{0};
    return QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(++serial);
}

QString notificationIcon(BalloonIcon icon) {
    switch (icon) {
        case BalloonIcon::Information: return QStringLiteral("dialog-information");
        case BalloonIcon::Warning: return QStringLiteral("dialog-warning");
        case BalloonIcon::Error: return QStringLiteral("dialog-error");
        case BalloonIcon::None: break;
    }
    return {};
}

}  // namespace

SniItem::SniItem(QMenu& menu, std::function<void()> onActivate, QDBusConnection bus)
    : menu_(menu), onActivate_(std::move(onActivate)), bus_(std::move(bus)), serviceName_(newServiceName()) {
    registerSniTypes();
    dbusMenu_ = std::make_unique<DBusMenu>(menu_, bus_);
    if (!bus_.isConnected()) return;  // QtDBus dereferences a null bus interface then
    bus_.registerObject(QString::fromLatin1(kItemPath), this, QDBusConnection::ExportScriptableContents);
    bus_.registerService(serviceName_);
}

SniItem::~SniItem() {
    // Releasing the name is what tells the watcher, and so the host, that
    // the item has gone.
    if (!bus_.isConnected()) return;
    bus_.unregisterService(serviceName_);
    bus_.unregisterObject(QString::fromLatin1(kItemPath));
}

QString SniItem::id() const { return QCoreApplication::applicationName(); }

void SniItem::show() {
    shown_ = true;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kSniWatcherService), QString::fromLatin1(kSniWatcherPath),
        QString::fromLatin1(kSniWatcherService), QStringLiteral("RegisterStatusNotifierItem"));
    call << serviceName_;
    bus_.send(call);
}

void SniItem::setPictures(const SniPixmaps& pictures) {
    pictures_ = pictures;
    if (shown_) emit NewIcon();
}

void SniItem::setTip(const QString& tip) {
    tip_ = tip;
    if (shown_) emit NewToolTip();
}

void SniItem::notify(BalloonIcon icon, const QString& title, const QString& text, int timeoutMs,
                     std::function<void()> unanswered) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call << id() << 0u << notificationIcon(icon) << title << text << QStringList() << QVariantMap() << timeoutMs;
    auto* answer = new QDBusPendingCallWatcher(bus_.asyncCall(call, kNotifyTimeoutMs), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [answer, unanswered = std::move(unanswered)] {
        if (answer->isError() && unanswered) unanswered();
        answer->deleteLater();
    });
}

void SniItem::Activate(int, int) {
    // Hosts send one Activate per press; the second press of a double click
    // adds nothing, as on the XEmbed tray.
    if (sinceActivate_.isValid() && sinceActivate_.elapsed() < QApplication::doubleClickInterval()) return;
    sinceActivate_.start();
    onActivate_();
}

void SniItem::SecondaryActivate(int, int) {}

void SniItem::ContextMenu(int x, int y) { menu_.popup(QPoint(x, y)); }

void SniItem::Scroll(int, const QString&) {}

}  // namespace nembra
