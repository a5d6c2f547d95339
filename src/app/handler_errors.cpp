#include "app/handler_errors.h"

#include "app/fatal_error.h"
#include "core/cp1251.h"
#include "core/settings_file.h"
#include "shell/desktop_shell.h"

namespace nembra {

std::optional<std::string> ErrorLineThrottle::onFailure(Time now, const std::string& message) {
    if (lastLine_ && now - *lastLine_ < kInterval) {
        ++heldBack_;
        return std::nullopt;
    }
    std::string line = message;
    if (heldBack_ > 0) line += " (" + std::to_string(heldBack_) + " more failures in the last minute)";
    lastLine_ = now;
    heldBack_ = 0;
    return line;
}

HandlerErrors::HandlerErrors(DesktopShell& desktop, Now now, Write write)
    : desktop_(desktop),
      now_(now ? std::move(now) : Now([] { return std::chrono::steady_clock::now(); })),
      write_(write ? std::move(write) : Write(warnOnStandardError)) {}

void HandlerErrors::report(std::exception_ptr error) {
    const std::string message = handlerErrorMessage(error);  // Windows-1251
    if (auto line = throttle_.onFailure(now_(), cp1251ToUtf8(message))) write_(*line);
    // The box runs a nested event loop, in which the next failure arrives:
    // it is counted, not shown in another box on top.
    if (boxOpen_) {
        ++whileBoxOpen_;
        return;
    }
    boxOpen_ = true;
    desktop_.showErrorBox("nembra", message);
    boxOpen_ = false;
}

}  // namespace nembra
