// The cost of recording, and the size of what it keeps: 30 days (or the
// days given) of one reading a second, written as the station writes them,
// one transaction a minute with the hourly and daily upkeep, into a fresh
// history.db. CPU time per minute: the readings on the main thread, the
// write and the wake-up of the recorder's thread, the tick's checks; the
// file's size per year from the days written. With a number of sensors,
// each also reads every second (the last with humidity), as the sensors'
// list brings them; the run without them is the same program's baseline.
//
//   bench_history_recording <folder> [days] [sensors]
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/sensor_list.h"
#include "history/calendar.h"
#include "history/history_store.h"
#include "history/recorder.h"

using namespace nembra;

namespace {

double cpuMicroseconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

constexpr std::int64_t kNoon = 1711792800;  // 2024-03-30 12:00 +02:00

// A clock the benchmark moves on.
class MovableClock final : public Clock {
public:
    LocalTime now() const override { return localTimeAt(utc_); }
    std::int64_t utcSeconds() const override { return utc_; }
    void advance(std::int64_t seconds) { utc_ += seconds; }

private:
    std::atomic<std::int64_t> utc_{kNoon};
};

std::int64_t filesSize(const std::filesystem::path& db) {
    std::int64_t bytes = 0;
    for (const char* part : {"", "-wal"}) {
        std::error_code error;
        const auto size = std::filesystem::file_size(db.string() + part, error);
        if (!error) bytes += static_cast<std::int64_t>(size);
    }
    return bytes;
}

// The sensors' list of second `t`: every value moves each second, the worst
// case (a list that changes at every sample).
SensorList sensorsAt(std::int64_t t, int count) {
    SensorList sensors;
    for (int s = 0; s < count; ++s) {
        const auto centi = static_cast<std::int32_t>(t % 3000) - 1000 + 37 * s;
        const bool humid = s + 1 == count;
        sensors.push_back({"w1-bench-" + std::to_string(s), "Bench", true, s == 0, centi,
                           humid ? std::optional(5000 + static_cast<std::int32_t>(t % 100)) : std::nullopt,
                           humid ? std::optional(centi - 500) : std::nullopt});
    }
    return sensors;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [days] [sensors]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path db = std::filesystem::path(argv[1]) / "history.db";
    const int days = argc > 2 ? std::atoi(argv[2]) : 30;
    const int sensors = argc > 3 ? std::atoi(argv[3]) : 0;
    std::filesystem::remove(db);

    auto writer = std::make_unique<HistoryWriter>(
        db, [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    Recording recording(3650);
    double readingsCpu = 0, writeCpu = 0;
    long minutes = 0, writes = 0;
    const std::int64_t start = kNoon;
    for (std::int64_t t = start; t < start + std::int64_t(days) * 86400; ++t) {
        const double before = cpuMicroseconds(CLOCK_THREAD_CPUTIME_ID);
        recording.addReading(t, static_cast<std::int32_t>((t / 600) % 30) - 10);
        if (sensors > 0) recording.addSensors(t, sensorsAt(t, sensors));
        readingsCpu += cpuMicroseconds(CLOCK_THREAD_CPUTIME_ID) - before;
        if (t % 60 != 0) continue;
        ++minutes;
        const double writeStart = cpuMicroseconds(CLOCK_THREAD_CPUTIME_ID);
        if (auto batch = recording.due(t)) {
            writer->write(*batch);
            ++writes;
        }
        writeCpu += cpuMicroseconds(CLOCK_THREAD_CPUTIME_ID) - writeStart;
    }
    const std::int64_t withLog = filesSize(db);
    writer.reset();  // the last connection: the log goes into the file
    const std::int64_t bytes = filesSize(db);

    // The recorder's thread: one wake-up a minute, from the tick's check
    // that runs at each of its 55 refreshes a minute.
    MovableClock clock;
    double wakeUp = 0, tickCheck = 0;
    {
        Recorder idle(
            clock, 3650, [](const WriteBatch&) {}, [](const std::string&) {});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // its start: the zone loaded, the upkeep done
        const double processBefore = cpuMicroseconds(CLOCK_PROCESS_CPUTIME_ID);
        const double mainBefore = cpuMicroseconds(CLOCK_THREAD_CPUTIME_ID);
        const int rounds = 20;
        for (int i = 0; i < rounds; ++i) {
            clock.advance(60);
            for (int refresh = 0; refresh < 55; ++refresh) idle.onTick();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const double main = cpuMicroseconds(CLOCK_THREAD_CPUTIME_ID) - mainBefore;
        wakeUp = (cpuMicroseconds(CLOCK_PROCESS_CPUTIME_ID) - processBefore - main) / rounds;
        const double checksBefore = cpuMicroseconds(CLOCK_THREAD_CPUTIME_ID);
        for (int i = 0; i < 55000; ++i) idle.onTick();
        tickCheck = (cpuMicroseconds(CLOCK_THREAD_CPUTIME_ID) - checksBefore) / 1000;
    }
    const double idlePerMinute = wakeUp + tickCheck;
    const double perMinute = (readingsCpu + writeCpu) / minutes + idlePerMinute;
    std::printf("days %d, minutes %ld, transactions %ld, sensors %d\n", days, minutes, writes, sensors);
    std::printf(
        "CPU per minute: readings %.1f us (60 a minute), write %.1f us, the thread's wake-up %.1f us, "
        "the tick's checks %.1f us; total %.3f ms (goal <= 1 ms)\n",
        readingsCpu / minutes, writeCpu / minutes, wakeUp, tickCheck, perMinute / 1000);
    std::printf("history.db %lld bytes for %d days (%lld with its log while open): %.2f MB a year (goal <= 15 MB)\n",
                static_cast<long long>(bytes), days, static_cast<long long>(withLog), bytes * 365.0 / days / 1e6);
    return 0;
}
