#include "app/handler_errors.h"

#include "app/fatal_error.h"
#include "core/cp1251.h"
#include "shell/desktop_shell.h"

namespace nembra {

namespace {

std::string moreFailures(std::size_t heldBack) {
    return " (" + std::to_string(heldBack) + " more failures in the last minute)";
}

}  // namespace

HandlerErrors::HandlerErrors(DesktopShell& desktop, const Clock& clock, Write write)
    : desktop_(desktop), write_(write ? std::move(write) : Write(journalLine)), lines_(clock, moreFailures) {}

void HandlerErrors::report(std::exception_ptr error) {
    const std::string message = handlerErrorMessage(error);  // Windows-1251
    if (auto line = lines_.pass(cp1251ToUtf8(message))) write_(*line);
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
