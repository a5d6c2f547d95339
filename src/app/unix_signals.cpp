#include "app/unix_signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace nembra {

namespace {

// Signals are process-wide, and so is what their handler may touch: set up
// once, then only read by the handler.
int signalPipe[2] = {-1, -1};
std::atomic<std::atomic<bool>*> raisedFlag{nullptr};
static_assert(std::atomic<std::atomic<bool>*>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "used in a signal handler");

void onSignal(int) {
    const int savedErrno = errno;
    if (std::atomic<bool>* raised = raisedFlag.load()) raised->store(true);
    // One pending byte is enough: when the pipe is full (a burst of signals),
    // the write fails with EAGAIN instead of blocking the thread that took
    // the signal.
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

bool openSignalPipe() {
    if (signalPipe[0] >= 0) return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) return false;
    return true;
}

}  // namespace

StopSignals::StopSignals(std::function<void()> onStop, std::atomic<bool>* raised) : onStop_(std::move(onStop)) {
    if (!openSignalPipe()) return;
    raisedFlag = raised;
    notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        char bytes[64];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        onStop_();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// The station is on its way out by now: further stop signals are ignored
// rather than left to the default action, which would cut the rest of the
// shut-down short.
StopSignals::~StopSignals() {
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
    raisedFlag = nullptr;
}

}  // namespace nembra
