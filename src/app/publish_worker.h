// Runs the publishing of the tick (the status post and the report upload) on
// a thread of its own, one round at a time, so a slow network never holds up
// the tick. A round offered while the previous one still runs is skipped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace nembra {

class PublishWorker {
public:
    // A round gets a flag that turns true when the station stops; network
    // code polls it to give up early.
    using Round = std::function<void(const std::atomic<bool>& cancelled)>;

    PublishWorker();
    ~PublishWorker() { stop(); }
    PublishWorker(const PublishWorker&) = delete;
    PublishWorker& operator=(const PublishWorker&) = delete;

    // False, and the round is dropped, when a round is still running.
    bool offer(Round round);

    // Raises the cancel flag, waits for a running round and ends the thread.
    void stop();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    Round pending_;
    bool busy_ = false;
    bool stopping_ = false;
    std::atomic<bool> cancelled_{false};
    std::thread thread_;
};

}  // namespace nembra
