#include "app/ticker.h"

#include <pthread.h>
#include <sched.h>

namespace nembra {

void Ticker::start(Clock::duration period, std::function<void()> tick) {
    stop();
    tick_ = std::move(tick);
    stopping_ = false;
    thread_ = std::thread([this, period] { run(period); });
}

void Ticker::stop() {
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

namespace {

// The tick does little but must do it on time, also while both cores are
// busy: the lowest real-time priority where the process may use one (root,
// CAP_SYS_NICE or an RLIMIT_RTPRIO of 1, as the systemd unit grants).
// Elsewhere the thread keeps its normal priority.
void preferPunctuality() {
    sched_param param{};
    param.sched_priority = 1;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

}  // namespace

void Ticker::run(Clock::duration period) {
    preferPunctuality();
    auto due = Clock::now() + period;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (wake_.wait_until(lock, due, [this] { return stopping_; })) return;
        lock.unlock();
        tick_();
        lock.lock();
        due += period;
        // After a stall of more than a period (a suspended machine, a debugger)
        // the schedule starts afresh instead of firing the missed calls at once.
        const auto now = Clock::now();
        if (now > due + period) due = now + period;
    }
}

}  // namespace nembra
