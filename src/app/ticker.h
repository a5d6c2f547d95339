// The 100 ms ticker: calls one function on a thread of its own on a steady
// schedule (period n is due at start + n * period, so lateness never adds up).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace nembra {

class Ticker {
public:
    using Clock = std::chrono::steady_clock;

    Ticker() = default;
    ~Ticker() { stop(); }
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

    void start(Clock::duration period, std::function<void()> tick);

    // Stops the schedule and waits for a tick in progress to return.
    // Safe to call more than once.
    void stop();

    bool running() const { return thread_.joinable(); }

private:
    void run(Clock::duration period);

    std::function<void()> tick_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace nembra
