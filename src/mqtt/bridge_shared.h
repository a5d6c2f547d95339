// What the station's threads and the network thread share: the view of the
// station the observer calls keep up to date, the wake-up of the network
// thread, and the gate through which commands reach the channels.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "core/alert.h"
#include "core/channel_matrix.h"
#include "mqtt/station_view.h"

namespace nembra {

class BridgeShared {
public:
    BridgeShared(ChannelMatrix& channels, StationView initial);
    ~BridgeShared();
    BridgeShared(const BridgeShared&) = delete;
    BridgeShared& operator=(const BridgeShared&) = delete;

    // Changes the view; wakes the network thread when it changed. Any
    // thread; never waits on the network.
    void updateView(const std::function<void(StationView&)>& change);
    StationView view() const;

    // Alerts for the event topic: kept (the newest 16) until the network
    // thread takes them while connected. Any thread.
    void pushAlert(const Alert& alert);
    std::vector<Alert> takeAlerts();

    // The network thread polls this descriptor; readable after a wake-up.
    int wakeDescriptor() const { return wakeFd_; }
    void clearWake();

    // The station goes: no command reaches the channels once this returned,
    // and the network thread is woken to leave.
    void stop();
    bool stopping() const;

    // Network thread: runs `use` on the channels unless the station is
    // stopping (false then).
    bool withChannels(const std::function<void(ChannelMatrix&)>& use);

    // The network thread's last act.
    void finished();
    // True when finished() came within `limit`.
    bool waitFinished(std::chrono::milliseconds limit);

private:
    void wake();

    ChannelMatrix& channels_;
    const int wakeFd_;
    mutable std::mutex viewLock_;
    StationView view_;
    std::vector<Alert> alerts_;  // under viewLock_
    mutable std::mutex gate_;    // held while a command changes the channels
    bool stopping_ = false;
    std::condition_variable finishedChanged_;
    bool finished_ = false;  // under gate_
};

}  // namespace nembra
