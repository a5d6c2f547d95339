// Two figures of the HID layer:
//  1. latency from an input report handed to the device (scripted bus) to
//     curTemp updated by onHidData on the main thread, p50/p99/max over
//     N reports sent one after another;
//  2. CPU time of idle readers (no reports), per reader, with the scripted
//     link (condition variable, 100 ms steps) and with a link that waits in
//     poll() like hidapi's hid_read_timeout on hidraw.
// Usage: bench_hid [reports=10000] [idle_seconds=10] [readers=8]
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "devices/device_handlers.h"
#include "support/scripted_backend.h"

using namespace nembra;
using SteadyClock = std::chrono::steady_clock;

namespace {

// The process's CPU time, to the nanosecond (the threads' own run times).
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void runLoopFor(double seconds) {
    QTimer::singleShot(int(seconds * 1000), QCoreApplication::instance(), [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
}

struct Station {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "nembra-bench-hid";
    StationState state{AppPaths::inFolder(folder)};
    ChannelMatrix channels{state};
};

void latency(int reports) {
    ScriptedHidBus bus;
    bus.plug("thermo", 0x0000, 0x0003, u"T", u"1");
    Station station;
    HidController controller(bus.backend());
    DeviceHandlers handlers(station.state, station.channels, controller, {});
    handlers.attach();

    std::mutex mutex;
    std::condition_variable handled;
    SteadyClock::time_point handledAt;
    int handledCount = 0;
    controller.setOnDeviceData([&](HidDevice& d, std::uint8_t id, const std::uint8_t* data, std::uint16_t n) {
        handlers.onHidData(d, id, data, n);
        std::lock_guard guard(mutex);
        handledAt = SteadyClock::now();
        ++handledCount;
        handled.notify_all();
    });

    const int warmUp = 200;
    std::vector<double> micros;
    std::thread producer([&] {
        for (int i = 0; i < warmUp + reports; ++i) {
            const auto raw = std::uint16_t(275 + i % 50);
            const auto sent = SteadyClock::now();
            bus.sendReport("thermo", {0x00, std::uint8_t(raw & 0xFF), std::uint8_t(raw >> 8)});
            std::unique_lock lock(mutex);
            handled.wait(lock, [&] { return handledCount == i + 1; });
            if (station.state.curTemp != i % 50) std::fprintf(stderr, "wrong curTemp at %d\n", i);
            if (i >= warmUp) micros.push_back(std::chrono::duration<double, std::micro>(handledAt - sent).count());
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::quit(); });
    });
    QCoreApplication::exec();
    producer.join();

    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) { return micros[std::min(micros.size() - 1, std::size_t(q * double(micros.size())))]; };
    std::printf("report -> curTemp on the main thread, %zu reports: p50 %.1f us, p99 %.1f us, max %.1f us\n",
                micros.size(), at(0.50), at(0.99), micros.back());
}

// A link that waits like hidapi's hid_read_timeout on hidraw: poll() on a
// file descriptor with the step as timeout. Nothing is ever written.
class PollLink final : public HidLink {
public:
    PollLink() { [[maybe_unused]] int r = ::pipe(fds_); }
    ~PollLink() override {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    int read(std::uint8_t* buffer, std::size_t size, int timeoutMs) override {
        pollfd p{fds_[0], POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return 0;
        return int(::read(fds_[0], buffer, size));
    }
    bool write(const std::uint8_t*, std::size_t) override { return false; }

private:
    int fds_[2] = {-1, -1};
};

class PollBackend final : public HidBackend {
public:
    explicit PollBackend(int devices) : devices_(devices) {}
    std::vector<HidDeviceInfo> enumerate() override {
        std::vector<HidDeviceInfo> list;
        for (int i = 0; i < devices_; ++i) list.push_back({"/dev/poll" + std::to_string(i), 0x0000, 0x0003, {}, 0, {}});
        return list;
    }
    std::unique_ptr<HidLink> open(const std::string&) override { return std::make_unique<PollLink>(); }
    std::u16string readString(const std::string&, HidLink*, HidString) override { return {}; }
    void watch(std::function<void()>) override {}

private:
    int devices_;
};

// CPU seconds the process spends in `seconds` with `readers` idle readers.
double idleCpu(std::unique_ptr<HidBackend> backend, double seconds) {
    Station station;
    HidController controller(std::move(backend));
    DeviceHandlers handlers(station.state, station.channels, controller, {});
    handlers.attach();
    QCoreApplication::processEvents();
    const double before = cpuSeconds();
    runLoopFor(seconds);
    return cpuSeconds() - before;
}

// The same number of bare threads that only wake every 100 ms: what the
// machine charges for the wake-ups themselves.
double bareWakeUpCpu(double seconds, int threads) {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    const double before = cpuSeconds();
    std::vector<std::thread> sleepers;
    for (int i = 0; i < threads; ++i)
        sleepers.emplace_back([&] {
            std::unique_lock lock(mutex);
            while (!stop) wake.wait_for(lock, std::chrono::milliseconds(100));
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    {
        std::lock_guard guard(mutex);
        stop = true;
    }
    wake.notify_all();
    for (auto& t : sleepers) t.join();
    return cpuSeconds() - before;
}

void idle(double seconds, int readers) {
    ScriptedHidBus none, some;
    for (int i = 0; i < readers; ++i) some.plug("t" + std::to_string(i), 0x0000, 0x0003);
    const double base = idleCpu(none.backend(), seconds);
    const double scripted = idleCpu(some.backend(), seconds);
    const double polling = idleCpu(std::make_unique<PollBackend>(readers), seconds);
    const double bare = bareWakeUpCpu(seconds, readers) / seconds / readers * 1e6;
    auto perReader = [&](double cpu) { return (cpu - base) / seconds / readers * 1e6; };  // us of CPU per s
    std::printf("idle readers (%d, %.0f s each; base without readers %.1f us/s):\n", readers, seconds,
                base / seconds * 1e6);
    std::printf(
        "  scripted link (condition variable, 100 ms steps): %.1f us CPU per second per reader (%.4f %% of a core)\n",
        perReader(scripted), perReader(scripted) / 1e4);
    std::printf(
        "  poll() link (as hidapi on hidraw, 100 ms steps):  %.1f us CPU per second per reader (%.4f %% of a core)\n",
        perReader(polling), perReader(polling) / 1e4);
    std::printf("  for comparison, a bare thread waking every 100 ms:  %.1f us CPU per second\n", bare);
}

}  // namespace

int main(int argc, char** argv) {
    const int reports = argc > 1 ? std::atoi(argv[1]) : 10000;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10;
    const int readers = argc > 3 ? std::atoi(argv[3]) : 8;
    QCoreApplication app(argc, argv);
    latency(reports);
    idle(seconds, readers);
    return 0;
}
