// The recorder's thread: readings and captures come in from the station's
// threads under a small lock, and it writes the batches the recording plan
// makes outside that lock, so neither the main thread nor the tick ever
// waits on the disk. It sleeps until the next minute of the clock; the
// tick's refresh wakes it early when the clock has reached another minute
// meanwhile (a clock set forward, a test clock).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "history/recording.h"

namespace nembra {

class Recorder {
public:
    using Write = std::function<void(const WriteBatch& batch)>;  // throws when the batch was not written
    using Warning = std::function<void(const std::string& line)>;
    using Task = std::function<void()>;

    // `first` runs on the recorder's thread before anything is written (the
    // check of the whole file); its failure is told like a failed write.
    // `warn` hears of the first failure only; the batches go on being tried,
    // one a minute.
    Recorder(const Clock& clock, int retentionDays, Write write, Warning warn, Task first = {});
    // Writes what is left, the current minute too, and ends the thread; when
    // that write fails, `warn` hears how many minutes are lost.
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // False, and nothing recorded, for a reading outside the physical range.
    bool addReading(std::int32_t celsius);
    void addCapture(const Capture& capture);
    // Every sensor's values as they are now; gives the journal's lines for
    // the values left out as out of range.
    std::vector<std::string> addSensors(const SensorList& sensors);

    // From the tick: wakes the thread once the clock is in another minute.
    void onTick();

    // Runs `task` on the recorder's thread soon (before it sleeps again),
    // and at the latest before the last batch; its failure is told like a
    // failed write, and it is not tried again.
    void post(Task task);

private:
    void run();
    bool attempt(const Task& task);
    void writeLast(const WriteBatch& last);
    void runPosted(std::unique_lock<std::mutex>& lock);

    const Clock& clock_;
    Write write_;
    Warning warn_;
    Task first_;
    bool warned_ = false;                      // the recorder's thread only
    std::atomic<std::int64_t> tickMinute_{0};  // the tick's thread only
    std::mutex mutex_;                         // guards the five below
    std::condition_variable wake_;
    bool stopping_ = false;
    bool nudged_ = false;
    std::vector<Task> posted_;
    Recording recording_;
    std::thread thread_;  // last: starts once everything above is there
};

}  // namespace nembra
