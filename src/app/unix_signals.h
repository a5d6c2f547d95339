// SIGINT and SIGTERM as events of the main loop, through a self-pipe: the
// signal handler only writes a byte, the loop runs the orderly shut-down.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace nembra {

class StopSignals : public QObject {
public:
    explicit StopSignals(std::function<void()> onStop);
    ~StopSignals() override;

private:
    std::function<void()> onStop_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace nembra
