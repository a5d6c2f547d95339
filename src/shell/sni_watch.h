// Whether the session bus has a StatusNotifierItem host: the watcher
// (org.kde.StatusNotifierWatcher) is there and a host has registered with it.
// Followed as watchers and hosts come and go, as when the panel starts after
// the programs of a login.
#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusServiceWatcher;

namespace nembra {

inline constexpr const char* kSniWatcherService = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kSniWatcherPath = "/StatusNotifierWatcher";

class SniWatch : public QObject {
    Q_OBJECT

public:
    // Asks the bus once, waiting for the answer, so that the first icon goes
    // to the right tray; later changes arrive as hostChanged.
    explicit SniWatch(QDBusConnection bus);
    ~SniWatch() override;

    bool hostPresent() const { return hostPresent_; }

signals:
    void hostChanged(bool present);

private slots:
    void watcherRegistered();
    void watcherUnregistered();
    void hostRegistered();
    void hostUnregistered();

private:
    QDBusMessage hostQuery() const;
    void askHost();
    void setHostPresent(bool present);

    QDBusConnection bus_;
    QDBusServiceWatcher* serviceWatcher_;
    bool hostPresent_ = false;
    int askSerial_ = 0;  // answers to older questions are stale
};

}  // namespace nembra
