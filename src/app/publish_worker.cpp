/*
 * A single thread waits for a pending round, runs it outside the lock and clears busy_ afterwards,
 * so offer accepts a new round only once the previous one has finished.
 */
#include "app/publish_worker.h"

namespace nembra {

PublishWorker::PublishWorker() : thread_([this] { run(); }) {}

bool PublishWorker::offer(Round round) {
    {
        std::lock_guard guard(mutex_);
        if (busy_ || stopping_) return false;
        busy_ = true;
        pending_ = std::move(round);
    }
    wake_.notify_one();
    return true;
}

void PublishWorker::stop() {
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
        cancelled_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void PublishWorker::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // stopping_ is checked first: a round offered but not yet started is dropped on stop.
        wake_.wait(lock, [this] { return stopping_ || pending_; });
        if (stopping_) return;
        Round round = std::move(pending_);
        pending_ = nullptr;
        lock.unlock();
        try {
            round(cancelled_);
        } catch (...) {
            // Publishing errors are dropped; the next round comes 30.1 s later.
        }
        lock.lock();
        busy_ = false;
    }
}

}  // namespace nembra
