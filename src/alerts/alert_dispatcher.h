// The observer that carries the station's alerts to its channels. onAlert
// only copies the alert into each channel's queue; one worker thread sends.
// A channel that fails keeps its alert and is tried again after a backoff,
// so it holds up the others at most for one attempt's timeouts per retry;
// its queue is bounded and drops its oldest alert when full.
#pragma once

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
    // Cancels a transfer under way and joins the worker at once.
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
    struct Lane {
        std::unique_ptr<AlertChannel> channel;
        ChannelHealth health;
        std::deque<Alert> queue;
    };

    void run();
    // The index of a lane with an alert due now, starting after the last one
    // served, or -1.
    int dueLane(double now) const;
    double earliestRetry() const;
    void attempt(std::unique_lock<std::mutex>& lock, Lane& lane);

    DispatchTiming timing_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Lane> lanes_;
    std::size_t lastServed_ = 0;
    bool stopping_ = false;
    std::atomic<bool> cancelled_{false};
    std::thread worker_;
};

}  // namespace nembra
