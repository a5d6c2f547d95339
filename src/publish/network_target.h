// A public weather network as an upload target: its own interval on the
// station's clock, the shown sensor's latest reading, and a worker thread of
// its own, so a slow or stalled network holds up neither the tick nor the
// microblog and FTP round nor another network.
//
// What each answer means for the next upload:
//   sent, tooFast (429 and the like), failed (down, timeout): one interval later;
//   badLogin (the network's own answer): an hour later, told in one line.
// A sample is taken only when an upload is due; with no reading nothing goes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/clock.h"
#include "publish/upload_target.h"
#include "publish/weather_sample.h"

namespace nembra {

enum class UploadResult { sent, badLogin, tooFast, failed };

struct UploadOutcome {
    UploadResult result = UploadResult::failed;
    std::string detail;  // what the network answered, for the journal; never a secret
};

// What every HTTP network means by these statuses: 429 too fast, 401 and
// 403 a bad login, any other outside 2xx a failure; nothing for a 2xx.
std::optional<UploadOutcome> statusOutcome(long status, const std::string& body);

// The interval setting's text in seconds, never below `minimum`; empty or no
// number gives `minimum`.
std::int64_t intervalSeconds(const std::string& text, std::int64_t minimum);

inline constexpr std::int64_t kBadLoginPauseSeconds = 3600;

// When the next upload is due, from the outcome of the last one. Plain.
class NetworkSchedule {
public:
    explicit NetworkSchedule(std::int64_t intervalSeconds) : interval_(intervalSeconds) {}

    bool due(std::int64_t now) const { return !next_ || now >= *next_; }
    void onOutcome(UploadResult result, std::int64_t now) {
        next_ = now + (result == UploadResult::badLogin ? kBadLoginPauseSeconds : interval_);
    }
    std::int64_t interval() const { return interval_; }

private:
    std::int64_t interval_;
    std::optional<std::int64_t> next_;  // none: at once, the first upload
};

class NetworkTarget : public UploadTarget {
public:
    using Tell = std::function<void(const std::string& line)>;

    // `title` names the network in lines ("Weather Underground").
    NetworkTarget(std::string destination, std::string title, const Clock& clock, std::int64_t interval,
                  Tell tell = {});
    ~NetworkTarget() override;

    // Refuses (false, one line) when refusal() says why; else starts the worker.
    bool start(const std::atomic<bool>& cancelled) override;
    bool followsRounds() const override { return false; }
    std::string cadence() const override;
    void onSensors(const SensorList& sensors) override;
    void stop() override;

    // One look at the schedule: uploads when due and a reading is there.
    // True when an upload ran. The worker's step; tests call it directly.
    bool step(const std::atomic<bool>& cancelled);

    // How often the worker looks at the schedule (real time).
    void setPollPeriod(std::chrono::milliseconds period) { pollPeriod_ = period; }

protected:
    // Never called: the publisher's rounds pass a network by.
    void upload(std::int32_t, const std::atomic<bool>&) override {}
    // One upload; throws nothing but may block until its own timeouts.
    virtual UploadOutcome send(const WeatherSample& sample, const std::atomic<bool>& cancelled) = 0;
    // Why the target cannot run here (no station location, say); nothing: it can.
    virtual std::optional<std::string> refusal() const { return std::nullopt; }

    const std::string& title() const { return title_; }

private:
    void run();
    void tellOutcome(const UploadOutcome& outcome);

    const std::string title_;
    const Clock& clock_;
    NetworkSchedule schedule_;  // the worker's alone
    Tell tell_;
    std::chrono::milliseconds pollPeriod_{500};

    mutable std::mutex sensorsLock_;  // guards sensors_
    SensorList sensors_;

    std::mutex wakeLock_;  // guards stopping_
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<bool> cancelled_{false};
    std::thread worker_;
};

}  // namespace nembra
