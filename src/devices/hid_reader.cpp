#include "devices/hid_reader.h"

#include <pthread.h>

#include <csignal>
#include <cstring>

namespace nembra {

HidReader::HidReader(HidLink& link, QObject* context, Deliver deliver, std::function<void()> lost)
    : link_(link), context_(context), deliver_(std::move(deliver)), lost_(std::move(lost)) {
    thread_ = std::thread([this] { run(); });
}

HidReader::~HidReader() { stop(); }

void HidReader::stop() {
    {
        std::lock_guard guard(shared_->mutex);
        shared_->stopping = true;
        shared_->cancelled = true;
    }
    shared_->wake.notify_all();
    if (thread_.joinable()) thread_.join();
}

void HidReader::run() {
    // Signals belong to the main thread (its orderly stop); here they would
    // only break a read.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);

    std::vector<std::uint8_t> buffer(kMaxReportSize);  // cleared before each read
    std::size_t used = 0;                              // bytes not cleared since
    for (;;) {
        {
            std::lock_guard guard(shared_->mutex);
            if (shared_->stopping) return;
        }
        std::memset(buffer.data(), 0, used);
        const int n = link_.read(buffer.data(), buffer.size(), kStepMs);
        used = n > 0 ? std::size_t(n) : 0;
        if (n < 0) {
            if (lost_) lost_();
            return;
        }
        if (n == 0) continue;
        if (!handOver(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + n))) return;
    }
}

// Queues the report for the main thread and waits until it has been handled
// or the reader is being stopped. The main thread may be the one stopping us,
// waiting in join(): waiting on our own flag rather than on the main thread's
// event loop keeps that from deadlocking.
bool HidReader::handOver(std::vector<std::uint8_t> report) {
    {
        std::lock_guard guard(shared_->mutex);
        shared_->handled = false;
    }
    QMetaObject::invokeMethod(
        context_,
        [shared = shared_, deliver = deliver_, report = std::move(report)] {
            // The lock pairs with the one above, so the report's bytes are
            // seen as handed over also by a race checker, which cannot see
            // inside Qt's event queue.
            bool cancelled;
            {
                std::lock_guard guard(shared->mutex);
                cancelled = shared->cancelled;
            }
            if (!cancelled) deliver(report);
            {
                std::lock_guard guard(shared->mutex);
                shared->handled = true;
            }
            shared->wake.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(shared_->mutex);
    shared_->wake.wait(lock, [this] { return shared_->handled || shared_->stopping; });
    return !shared_->stopping;
}

}  // namespace nembra
