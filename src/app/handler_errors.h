// Errors that escape an event handler (a camera page whose save failed):
// a line on standard error and, with a desktop, an error box. A flood of
// them must not flood the journal or stack boxes: one box at a time, and the
// line for the first failure, then at most one summary a minute.
#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace nembra {

class DesktopShell;

// Decides which failures get a line. Plain logic on a given time.
class ErrorLineThrottle {
public:
    using Time = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::seconds kInterval{60};

    // The line for a failure at `now`, or nothing while lines are held back;
    // a line after held-back failures counts them.
    std::optional<std::string> onFailure(Time now, const std::string& message);

private:
    std::optional<Time> lastLine_;
    std::size_t heldBack_ = 0;
};

class HandlerErrors {
public:
    using Now = std::function<ErrorLineThrottle::Time()>;
    using Write = std::function<void(const std::string& line)>;  // one line, UTF-8

    // `write` defaults to standard error.
    explicit HandlerErrors(DesktopShell& desktop, Now now = {}, Write write = {});

    // Main thread. Returns once the box, if one was shown, is closed.
    void report(std::exception_ptr error);

    std::size_t failuresWhileBoxOpen() const { return whileBoxOpen_; }

private:
    DesktopShell& desktop_;
    Now now_;
    Write write_;
    ErrorLineThrottle throttle_;
    bool boxOpen_ = false;
    std::size_t whileBoxOpen_ = 0;
};

}  // namespace nembra
