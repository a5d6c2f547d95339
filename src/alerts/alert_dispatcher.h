// The observer that carries the station's alerts to its channels. onAlert
// only copies the alert into each channel's queue ("lane"); every lane has
// its own worker thread, so a channel that fails or hangs delays no other.
// A channel that fails keeps its alert and is tried again after a backoff;
// its queue is bounded and drops its oldest alert when full.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "alerts/alert_channel.h"
#include "alerts/alert_module.h"
#include "alerts/channel_health.h"
#include "core/station_observer.h"

namespace nembra {

struct DispatchTiming {
    double firstRetrySeconds = 30;
    double longestRetrySeconds = 1800;
    std::size_t queueLength = 32;  // per channel
};

class AlertDispatcher final : public AlertChannels {
public:
    AlertDispatcher(std::vector<std::unique_ptr<AlertChannel>> channels, DispatchTiming timing = {});
    // Cancels the transfers under way and joins every worker at once.
    ~AlertDispatcher() override;
    AlertDispatcher(const AlertDispatcher&) = delete;
    AlertDispatcher& operator=(const AlertDispatcher&) = delete;

    void onAlert(const Alert& alert) override;

    struct ChannelReport {
        std::string name;
        ChannelCounts counts;
    };
    // Every channel's counts, in the order of the channels. Any thread.
    std::vector<ChannelReport> counts() const;
    std::vector<AlertCounts> alertCounts() const override;

private:
    // One channel with its queue, health and worker; the queue and the health
    // are guarded by the dispatcher's mutex.
    struct Lane {
        std::unique_ptr<AlertChannel> channel;
        ChannelHealth health;
        std::deque<Alert> queue;
        std::condition_variable wake;
        std::thread worker;
    };

    void stop();
    void run(Lane& lane);
    void attempt(std::unique_lock<std::mutex>& lock, Lane& lane);

    DispatchTiming timing_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Lane>> lanes_;
    bool stopping_ = false;
    std::atomic<bool> cancelled_{false};
};

}  // namespace nembra
