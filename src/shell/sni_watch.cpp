/*
 * Tracks whether a StatusNotifierItem host is on the session bus. It watches the watcher's bus
 * name come and go, listens to the watcher's host signals and, when a signal leaves the answer
 * open, reads the watcher's IsStatusNotifierHostRegistered property. The constructor asks once and
 * blocks; later questions are asynchronous. Each event bumps askSerial_, so an answer to an older
 * question cannot overwrite newer news. hostChanged fires only when the value flips.
 */
#include "shell/sni_watch.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace nembra {

namespace {

constexpr int kStartQueryTimeoutMs = 2000;

QString watcherService() { return QString::fromLatin1(kSniWatcherService); }

bool hostFlag(const QDBusMessage& reply) {
    // An error reply, or a reply without arguments, counts as no host.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
}

}  // namespace

SniWatch::SniWatch(QDBusConnection bus)
    : bus_(std::move(bus)),
      serviceWatcher_(new QDBusServiceWatcher(
          watcherService(), bus_,
          QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this)) {
    // Without a connection nothing is subscribed, and hostPresent stays false.
    if (!bus_.isConnected()) return;
    connect(serviceWatcher_, &QDBusServiceWatcher::serviceRegistered, this, &SniWatch::watcherRegistered);
    connect(serviceWatcher_, &QDBusServiceWatcher::serviceUnregistered, this, &SniWatch::watcherUnregistered);
    // KDE's watcher also announces hosts that leave; others only new ones.
    const QString path = QString::fromLatin1(kSniWatcherPath);
    bus_.connect(watcherService(), path, watcherService(), QStringLiteral("StatusNotifierHostRegistered"), this,
                 SLOT(hostRegistered()));
    bus_.connect(watcherService(), path, watcherService(), QStringLiteral("StatusNotifierHostUnregistered"), this,
                 SLOT(hostUnregistered()));
    // Waits at most 2 s, and only when the watcher's name is taken; otherwise the answer stays
    // false.
    if (bus_.interface()->isServiceRegistered(watcherService()))
        hostPresent_ = hostFlag(bus_.call(hostQuery(), QDBus::Block, kStartQueryTimeoutMs));
}

SniWatch::~SniWatch() = default;

QDBusMessage SniWatch::hostQuery() const {
    QDBusMessage get =
        QDBusMessage::createMethodCall(watcherService(), QString::fromLatin1(kSniWatcherPath),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << watcherService() << QStringLiteral("IsStatusNotifierHostRegistered");
    return get;
}

void SniWatch::askHost() {
    // For example, askHost takes serial 3, then the watcher leaves and the serial becomes 4; the
    // late answer to 3 is dropped, so it cannot bring back a host that has gone.
    const int serial = ++askSerial_;
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(hostQuery()), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, serial](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        if (serial == askSerial_) setHostPresent(hostFlag(call->reply()));
    });
}

// A new watcher may already know hosts (it can take them over from an old
// one); ask it.
void SniWatch::watcherRegistered() { askHost(); }

void SniWatch::watcherUnregistered() {
    // Bumped so that a pending question cannot report a host of the watcher that left.
    ++askSerial_;
    setHostPresent(false);
}

void SniWatch::hostRegistered() {
    ++askSerial_;
    setHostPresent(true);
}

// The watcher is asked rather than the flag being set to false, since other hosts may still be
// registered.
void SniWatch::hostUnregistered() { askHost(); }

void SniWatch::setHostPresent(bool present) {
    if (present == hostPresent_) return;
    hostPresent_ = present;
    emit hostChanged(present);
}

}  // namespace nembra
