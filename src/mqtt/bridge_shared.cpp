/*
 * Holds the state shared between the station's threads and the network thread, behind two separate
 * mutexes. `viewLock_` guards the station view and the alert queue; every change to either ends in
 * `wake()`, which writes to an eventfd that the network thread polls and then drains with
 * `clearWake()`. `gate_` guards the stop flag, the finished flag and each command's use of the
 * channels. Because `stop()` sets the flag under that same mutex, no command can be running on the
 * channels once `stop()` has returned. The network thread calls `finished()` last, and another
 * thread can wait for it with `waitFinished()`.
 */
#include "mqtt/bridge_shared.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/errors.h"

namespace nembra {

namespace {

int newEventDescriptor() {
    // The descriptor is non-blocking, so a `clearWake()` read on a counter that is already zero
    // fails at once instead of hanging the network thread.
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) throw FileError(std::string("MQTT: cannot make an eventfd: ") + std::strerror(errno));
    return fd;
}

}  // namespace

BridgeShared::BridgeShared(ChannelMatrix& channels, StationView initial)
    : channels_(channels), wakeFd_(newEventDescriptor()), view_(std::move(initial)) {}

BridgeShared::~BridgeShared() { ::close(wakeFd_); }

void BridgeShared::updateView(const std::function<void(StationView&)>& change) {
    bool changed;
    {
        std::lock_guard guard(viewLock_);
        // The view is copied before the change so that a change which leaves the view equal to
        // before (by `operator==`) wakes nobody.
        const StationView before = view_;
        change(view_);
        changed = !(view_ == before);
    }
    if (changed) wake();
}

StationView BridgeShared::view() const {
    std::lock_guard guard(viewLock_);
    return view_;
}

void BridgeShared::pushAlert(const Alert& alert) {
    constexpr std::size_t kKeptAlerts = 16;
    {
        std::lock_guard guard(viewLock_);
        alerts_.push_back(alert);
        // Drops the oldest alert, so at most 16 wait. The 17th push, for example, erases the first
        // one.
        if (alerts_.size() > kKeptAlerts) alerts_.erase(alerts_.begin());
    }
    wake();
}

std::vector<Alert> BridgeShared::takeAlerts() {
    std::lock_guard guard(viewLock_);
    // Hands over the whole queue and leaves an empty one, so each alert is taken once.
    return std::exchange(alerts_, {});
}

void BridgeShared::wake() {
    const std::uint64_t one = 1;
    // A full counter already means "wake up"; nothing else can fail here.
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
}

void BridgeShared::clearWake() {
    std::uint64_t count;
    [[maybe_unused]] const auto read = ::read(wakeFd_, &count, sizeof count);
}

void BridgeShared::stop() {
    {
        std::lock_guard guard(gate_);
        stopping_ = true;
    }
    wake();
}

bool BridgeShared::stopping() const {
    std::lock_guard guard(gate_);
    return stopping_;
}

bool BridgeShared::withChannels(const std::function<void(ChannelMatrix&)>& use) {
    std::lock_guard guard(gate_);
    if (stopping_) return false;
    use(channels_);
    return true;
}

void BridgeShared::finished() {
    std::lock_guard guard(gate_);
    finished_ = true;
    finishedChanged_.notify_all();
}

bool BridgeShared::waitFinished(std::chrono::milliseconds limit) {
    std::unique_lock lock(gate_);
    // The predicate covers a `finished()` that came before this wait and spurious wake-ups. The
    // result is false only when `limit` ran out first.
    return finishedChanged_.wait_for(lock, limit, [this] { return finished_; });
}

}  // namespace nembra
