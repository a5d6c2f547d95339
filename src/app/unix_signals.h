// SIGINT and SIGTERM as events of the main loop, through a self-pipe: the
// signal handler only raises a flag and writes a byte, the loop runs the
// orderly shut-down.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace nembra {

class StopSignals : public QObject {
public:
    // `onStop` runs on the event loop. `raised`, when given, turns true in the
    // handler itself, so work that runs before the loop (the start-up login)
    // can give up at once.
    explicit StopSignals(std::function<void()> onStop, std::atomic<bool>* raised = nullptr);
    ~StopSignals() override;

private:
    std::function<void()> onStop_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace nembra
