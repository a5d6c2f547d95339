/*
 * Runs one weather network as an upload target on a worker thread of its own. start() launches
 * run(), which calls step() every poll period until stop(). step() asks the schedule whether an
 * upload is due, takes a sample from the latest sensor list, calls the subclass's send() and feeds
 * the outcome back to the schedule. onSensors() may come from another thread, so the sensor list
 * sits behind its own mutex. stopping_ is guarded by wakeLock_, while cancelled_ is atomic so that
 * a send already under way can see it.
 */
#include "publish/network_target.h"

#include "core/journal.h"
#include "core/settings.h"
#include "publish/network_request.h"

namespace nembra {

std::optional<UploadOutcome> statusOutcome(long status, const std::string& body) {
    // The text is built before the checks; a 500 answer of "Internal error" gives "status 500:
    // Internal error".
    const std::string said = "status " + std::to_string(status) + (body.empty() ? "" : ": " + answerLine(body));
    if (status >= 200 && status <= 299) return std::nullopt;
    if (status == 429) return UploadOutcome{UploadResult::tooFast, said};
    if (status == 401 || status == 403) return UploadOutcome{UploadResult::badLogin, said};
    return UploadOutcome{UploadResult::failed, said};
}

std::int64_t intervalSeconds(const std::string& text, std::int64_t minimum) {
    const auto value = convertInteger(text);
    // A value equal to the minimum also yields the minimum.
    return value && *value > minimum ? *value : minimum;
}

NetworkTarget::NetworkTarget(std::string destination, std::string title, const Clock& clock, std::int64_t interval,
                             Tell tell)
    : UploadTarget(std::move(destination), clock),
      title_(std::move(title)),
      clock_(clock),
      schedule_(interval),
      tell_(tell ? std::move(tell) : Tell(journalLine)) {}

NetworkTarget::~NetworkTarget() { stop(); }

bool NetworkTarget::start(const std::atomic<bool>&) {
    // A refused target starts no worker and reports false, so the publisher keeps it off.
    if (const auto reason = refusal()) {
        tell_(title_ + " stays off: " + *reason);
        return false;
    }
    worker_ = std::thread([this] { run(); });
    return true;
}

std::string NetworkTarget::cadence() const { return "every " + std::to_string(schedule_.interval()) + " s"; }

void NetworkTarget::onSensors(const SensorList& sensors) {
    std::lock_guard guard(sensorsLock_);
    sensors_ = sensors;
}

void NetworkTarget::stop() {
    {
        // Both flags are set under the lock so the worker cannot test its predicate and miss the
        // notify in between.
        std::lock_guard guard(wakeLock_);
        stopping_ = true;
        // Setting cancelled_ aborts a send() under way without waiting for its timeouts.
        cancelled_ = true;
    }
    wake_.notify_all();
    // A second stop(), as from the base destructor, finds the thread already joined.
    if (worker_.joinable()) worker_.join();
}

bool NetworkTarget::step(const std::atomic<bool>& cancelled) {
    const std::int64_t now = clock_.utcSeconds();
    if (!schedule_.due(now)) return false;
    std::optional<WeatherSample> sample;
    {
        std::lock_guard guard(sensorsLock_);
        // Sampled only when due, so the reading is as fresh as possible.
        sample = sampleOf(sensors_, now);
    }
    if (!sample) return false;
    const UploadOutcome outcome = send(*sample, cancelled);
    // A cancelled upload counts neither way and does not move the schedule, so stopping never
    // records a failure.
    if (cancelled) return true;
    // The clock is read again after send, so the next interval counts from the end of a slow
    // upload.
    schedule_.onOutcome(outcome.result, clock_.utcSeconds());
    tellOutcome(outcome);
    return true;
}

// Counted as ok or failed for /metrics; one line when the target stops or
// starts working, and one for every pause after a bad login.
void NetworkTarget::tellOutcome(const UploadOutcome& outcome) {
    const bool ok = outcome.result == UploadResult::sent;
    // A value from countRound is taken to mean the target went from working to failing or back.
    const bool changed = countRound(ok, outcome.detail).has_value();
    if (outcome.result == UploadResult::badLogin) {
        tell_(title_ + " refused the login (" + outcome.detail + "): paused for an hour");
    } else if (changed && ok) {
        tell_(title_ + ": works again");
    } else if (changed) {
        tell_(title_ + " failed: " + outcome.detail + " (tried again " + cadence() + "; told again when it works)");
    }
}

void NetworkTarget::run() {
    std::unique_lock lock(wakeLock_);
    while (!stopping_) {
        // The lock is dropped during the upload so that stop() can take it and signal.
        lock.unlock();
        step(cancelled_);
        lock.lock();
        // Wakes early when stopping_ turns true, otherwise after pollPeriod_ to look at the
        // schedule again.
        wake_.wait_for(lock, pollPeriod_, [this] { return stopping_; });
    }
}

}  // namespace nembra
