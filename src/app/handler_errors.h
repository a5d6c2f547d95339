// Errors that escape an event handler (a camera page whose save failed):
// a line on standard error and, with a desktop, an error box. A flood of
// them must not flood the journal or stack boxes: one box at a time, and the
// line for the first failure, then at most one summary a minute.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string>

#include "core/journal.h"

namespace nembra {

class DesktopShell;

class HandlerErrors {
public:
    using Write = std::function<void(const std::string& line)>;  // one line, UTF-8

    // `clock` paces the lines; `write` defaults to the journal.
    HandlerErrors(DesktopShell& desktop, const Clock& clock, Write write = {});

    // Main thread. Returns once the box, if one was shown, is closed.
    void report(std::exception_ptr error);

    std::size_t failuresWhileBoxOpen() const { return whileBoxOpen_; }

private:
    DesktopShell& desktop_;
    Write write_;
    LineLimiter lines_;
    bool boxOpen_ = false;
    std::size_t whileBoxOpen_ = 0;
};

}  // namespace nembra
