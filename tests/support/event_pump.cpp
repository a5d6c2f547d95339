/*
 * Lets test code drive the Qt event loop, either until a condition holds or only over the events
 * already posted.
 */
#include "support/event_pump.h"

#include <QCoreApplication>
#include <thread>

namespace nembra::test {

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        // The condition is checked before the deadline, so a condition that already holds returns
        // true at once.
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void pumpPending() { QCoreApplication::processEvents(); }

}  // namespace nembra::test
