#include "alerts/alert_dispatcher.h"

#include <chrono>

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
        lanes_.push_back(std::make_unique<Lane>(std::move(channel), std::move(health)));
    }
    try {
        for (auto& lane : lanes_) lane->worker = std::thread([this, &lane = *lane] { run(lane); });
    } catch (...) {
        stop();  // the workers already started must not outlive a failed start
        throw;
    }
}

AlertDispatcher::~AlertDispatcher() { stop(); }

void AlertDispatcher::stop() {
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    cancelled_ = true;  // every send under way gives up now, not one after another
    for (auto& lane : lanes_) lane->wake.notify_all();
    for (auto& lane : lanes_)
        if (lane->worker.joinable()) lane->worker.join();
}

void AlertDispatcher::onAlert(const Alert& alert) {
    {
        std::lock_guard guard(mutex_);
        for (auto& lane : lanes_) {
            if (lane->queue.size() >= timing_.queueLength) {
                lane->queue.pop_front();
                lane->health.dropped();
            }
            lane->queue.push_back(alert);
        }
    }
    for (auto& lane : lanes_) lane->wake.notify_one();
}

std::vector<AlertDispatcher::ChannelReport> AlertDispatcher::counts() const {
    std::lock_guard guard(mutex_);
    std::vector<ChannelReport> reports;
    for (const auto& lane : lanes_) reports.push_back({lane->health.name(), lane->health.counts()});
    return reports;
}

std::vector<AlertCounts> AlertDispatcher::alertCounts() const {
    std::vector<AlertCounts> counts;
    for (const ChannelReport& report : this->counts())
        counts.push_back({report.name, report.counts.sent, report.counts.failed});
    return counts;
}

// The lane's worker: sends its oldest alert when one is there and the
// backoff allows, else sleeps until either changes.
void AlertDispatcher::run(Lane& lane) {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (lane.queue.empty())
            lane.wake.wait(lock);
        else if (!lane.health.dueAt(monotonicSeconds()))
            lane.wake.wait_until(lock, steadyAt(lane.health.nextAttempt()));
        else
            attempt(lock, lane);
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
