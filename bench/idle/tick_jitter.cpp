// Period error of the station's ticker: runs it at 100 ms for the given
// seconds and prints p50/p99 of |period - 100 ms| and the drift of the last
// call against its schedule. Usage: bench_tick_jitter [seconds] [busy-threads]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "app/ticker.h"

using namespace std::chrono;

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int busy = argc > 2 ? std::atoi(argv[2]) : 0;

    std::atomic<bool> stop{false};
    std::vector<std::thread> burners;
    for (int i = 0; i < busy; ++i)
        burners.emplace_back([&] {
            volatile unsigned long x = 0;
            while (!stop.load(std::memory_order_relaxed)) x = x + 1;
        });

    std::vector<steady_clock::time_point> calls;
    calls.reserve(seconds * 10 + 10);
    nembra::Ticker ticker;
    const auto start = steady_clock::now();
    ticker.start(milliseconds(100), [&] { calls.push_back(steady_clock::now()); });
    std::this_thread::sleep_for(seconds * 1s + 50ms);
    ticker.stop();
    stop = true;
    for (auto& t : burners) t.join();

    std::vector<double> errors;
    for (std::size_t i = 1; i < calls.size(); ++i)
        errors.push_back(std::fabs(duration<double, std::milli>(calls[i] - calls[i - 1]).count() - 100.0));
    std::sort(errors.begin(), errors.end());
    auto pct = [&](double p) { return errors.empty() ? 0.0 : errors[std::size_t(p * (errors.size() - 1))]; };
    // Drift: how much later against its schedule the last tenth of the calls
    // came than the first tenth (medians), over the whole run.
    auto lateness = [&](std::size_t from, std::size_t to) {
        std::vector<double> late;
        for (std::size_t i = from; i < to; ++i)
            late.push_back(duration<double, std::milli>(calls[i] - (start + (i + 1) * milliseconds(100))).count());
        std::sort(late.begin(), late.end());
        return late[late.size() / 2];
    };
    const std::size_t tenth = std::max<std::size_t>(calls.size() / 10, 1);
    const double drift = lateness(calls.size() - tenth, calls.size()) - lateness(0, tenth);
    std::printf(
        "tick period error, %d busy threads: calls=%zu p50=%.3f ms p99=%.3f ms max=%.3f ms "
        "drift over the run=%.3f ms\n",
        busy, calls.size(), pct(0.5), pct(0.99), errors.empty() ? 0.0 : errors.back(), drift);
}
