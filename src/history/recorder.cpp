/*
 * Runs the recorder's worker thread. The station's threads hand readings, captures, sensor values
 * and posted tasks to it under mutex_, and run() writes the recording plan's batches with that
 * lock released. The thread runs `first` once, then loops: posted tasks, any due batch, then a
 * wait until just past the next minute or a nudge. A failed batch goes back to the Recording to
 * join the next one. The destructor sets stopping_ and joins, and the thread ends with one last
 * batch that is not tried again.
 */
#include "history/recorder.h"

#include <chrono>

namespace nembra {

namespace {

// Until just after the next minute of the clock.
std::chrono::milliseconds untilNextMinute(const LocalTime& now) {
    // At 12:00:30.250 this gives 29 * 1000 + 750 + 20 = 29770 ms, waking at 12:01:00.020. The 20
    // ms lands the wake past the boundary, so due() sees a new minute.
    return std::chrono::milliseconds((59 - now.second) * 1000 + (1000 - now.millisecond) + 20);
}

}  // namespace

Recorder::Recorder(const Clock& clock, int retentionDays, Write write, Warning warn, Task first)
    : clock_(clock),
      write_(std::move(write)),
      warn_(std::move(warn)),
      first_(std::move(first)),
      recording_(retentionDays),
      thread_([this] { run(); }) {}

Recorder::~Recorder() {
    {
        std::lock_guard guard(mutex_);
        // Set under the lock so run()'s wait predicate cannot miss it between its check and its
        // sleep.
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

bool Recorder::addReading(std::int32_t celsius) {
    const std::int64_t now = clock_.utcSeconds();
    std::lock_guard guard(mutex_);
    return recording_.addReading(now, celsius);
}

void Recorder::addCapture(const Capture& capture) {
    std::lock_guard guard(mutex_);
    recording_.addCapture(capture);
}

std::vector<std::string> Recorder::addSensors(const SensorList& sensors) {
    const std::int64_t now = clock_.utcSeconds();
    std::lock_guard guard(mutex_);
    return recording_.addSensors(now, sensors);
}

void Recorder::onTick() {
    const std::int64_t minute = minuteStart(clock_.utcSeconds());
    // exchange returns the previous minute, so only the first tick in each new minute takes the
    // lock and wakes the thread.
    if (tickMinute_.exchange(minute) == minute) return;
    {
        std::lock_guard guard(mutex_);
        nudged_ = true;
    }
    wake_.notify_one();
}

void Recorder::post(Task task) {
    {
        std::lock_guard guard(mutex_);
        posted_.push_back(std::move(task));
    }
    wake_.notify_one();
}

// With `lock` held; runs the tasks outside it.
void Recorder::runPosted(std::unique_lock<std::mutex>& lock) {
    if (posted_.empty()) return;
    std::vector<Task> tasks = std::move(posted_);
    // A moved-from vector is only valid, not surely empty, so it is cleared before new tasks
    // arrive.
    posted_.clear();
    // Tasks run unlocked so post() and the add methods never wait on them; a task posted meanwhile
    // keeps the wait predicate true for another pass.
    lock.unlock();
    for (const Task& task : tasks) attempt(task);
    lock.lock();
}

void Recorder::run() {
    // Runs before the lock is taken and before any batch, so the file check comes before the first
    // write.
    if (first_) attempt(first_);
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        runPosted(lock);
        auto batch = recording_.due(clock_.utcSeconds());
        if (batch) {
            lock.unlock();
            const bool written = attempt([&] { write_(*batch); });
            lock.lock();
            // Back under the lock, the unwritten rows and flags rejoin the Recording for the next
            // minute's batch.
            if (!written) recording_.failed(std::move(*batch));
        }
        wake_.wait_for(lock, untilNextMinute(clock_.now()),
                       [this] { return stopping_ || nudged_ || !posted_.empty(); });
        // Cleared after each wake, so one onTick buys only one early pass.
        nudged_ = false;
    }
    runPosted(lock);
    // Taken after the last posted tasks, so tasks posted before the destructor still run before
    // the final write.
    const WriteBatch last = recording_.last(clock_.utcSeconds());
    lock.unlock();
    if (!last.empty()) writeLast(last);
}

// Nothing comes after this write: its readings are not tried again.
void Recorder::writeLast(const WriteBatch& last) {
    try {
        write_(last);
    } catch (const std::exception& e) {
        const std::size_t lost = last.minutes.size();
        warn_(std::string(e.what()) + "; at the shutdown, " + std::to_string(lost) +
              (lost == 1 ? " minute" : " minutes") + " of readings are lost");
    }
}

bool Recorder::attempt(const Task& task) {
    try {
        task();
        return true;
    } catch (const std::exception& e) {
        if (!warned_) warn_(std::string(e.what()) + "; the readings wait in memory and are tried again every minute");
        warned_ = true;
        return false;
    }
}

}  // namespace nembra
