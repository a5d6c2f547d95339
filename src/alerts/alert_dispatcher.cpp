#include "alerts/alert_dispatcher.h"

#include <chrono>
#include <limits>

#include "core/journal.h"

namespace nembra {

namespace {

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::chrono::steady_clock::time_point steadyAt(double seconds) {
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
}

}  // namespace

AlertDispatcher::AlertDispatcher(std::vector<std::unique_ptr<AlertChannel>> channels, DispatchTiming timing)
    : timing_(timing) {
    for (auto& channel : channels) {
        ChannelHealth health(channel->name(), timing.firstRetrySeconds, timing.longestRetrySeconds);
        lanes_.push_back(Lane{std::move(channel), std::move(health), {}});
    }
    lastServed_ = lanes_.empty() ? 0 : lanes_.size() - 1;  // the first channel goes first
    worker_ = std::thread([this] { run(); });
}

AlertDispatcher::~AlertDispatcher() {
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    cancelled_ = true;
    wake_.notify_all();
    worker_.join();
}

void AlertDispatcher::onAlert(const Alert& alert) {
    {
        std::lock_guard guard(mutex_);
        for (Lane& lane : lanes_) {
            if (lane.queue.size() >= timing_.queueLength) {
                lane.queue.pop_front();
                lane.health.dropped();
            }
            lane.queue.push_back(alert);
        }
    }
    wake_.notify_all();
}

std::vector<AlertDispatcher::ChannelReport> AlertDispatcher::counts() const {
    std::lock_guard guard(mutex_);
    std::vector<ChannelReport> reports;
    for (const Lane& lane : lanes_) reports.push_back({lane.health.name(), lane.health.counts()});
    return reports;
}

std::vector<AlertCounts> AlertDispatcher::alertCounts() const {
    std::vector<AlertCounts> counts;
    for (const ChannelReport& report : this->counts())
        counts.push_back({report.name, report.counts.sent, report.counts.failed});
    return counts;
}

int AlertDispatcher::dueLane(double now) const {
    for (std::size_t step = 1; step <= lanes_.size(); ++step) {
        const std::size_t i = (lastServed_ + step) % lanes_.size();
        if (!lanes_[i].queue.empty() && lanes_[i].health.dueAt(now)) return static_cast<int>(i);
    }
    return -1;
}

double AlertDispatcher::earliestRetry() const {
    double earliest = std::numeric_limits<double>::infinity();
    for (const Lane& lane : lanes_)
        if (!lane.queue.empty()) earliest = std::min(earliest, lane.health.nextAttempt());
    return earliest;
}

void AlertDispatcher::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const int due = dueLane(monotonicSeconds());
        if (due >= 0) {
            lastServed_ = static_cast<std::size_t>(due);
            attempt(lock, lanes_[lastServed_]);
            continue;
        }
        const double retry = earliestRetry();
        if (retry == std::numeric_limits<double>::infinity())
            wake_.wait(lock);
        else
            wake_.wait_until(lock, steadyAt(retry));
    }
}

// Sends the lane's oldest alert with the lock released: onAlert and counts()
// never wait for a transfer.
void AlertDispatcher::attempt(std::unique_lock<std::mutex>& lock, Lane& lane) {
    const Alert alert = lane.queue.front();
    std::string failure;
    lock.unlock();
    try {
        lane.channel->send(alert, cancelled_);
    } catch (const std::exception& e) {
        failure = e.what();
        if (failure.empty()) failure = "failed";
    }
    lock.lock();
    if (stopping_) return;
    std::optional<std::string> line;
    if (failure.empty()) {
        // A full queue may have dropped the alert meanwhile: the front is
        // then a newer one, still to send.
        if (!lane.queue.empty() && lane.queue.front() == alert) lane.queue.pop_front();
        line = lane.health.succeeded();
    } else {
        line = lane.health.failedAt(monotonicSeconds(), failure);
    }
    if (line) journalLine(*line);
}

}  // namespace nembra
