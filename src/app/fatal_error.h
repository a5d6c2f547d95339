// The two ways an error that nothing else catches reaches the user: the
// "Application Error" that ends start-up, and the error report of an event
// handler, after which the station goes on.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace nembra {

class DesktopShell;

struct ErrorDescription {
    std::string className;
    std::string message;  // Windows-1251
};

ErrorDescription describeError(std::exception_ptr error);

// "Exception %s in module %s at %p.\r\n%s%s\r\n": the address part is left
// out when there is none, and a full stop is added to a message without one.
std::string applicationErrorText(const ErrorDescription& error, std::string_view moduleName,
                                 const void* address = nullptr);

// The line that names the settings.ini key an error is about, beside the
// "Application Error" text; empty when the error names no key. UTF-8.
std::string settingKeyLine(std::exception_ptr error);

// Writes the text to standard error, then the key's line when there is one, shows it in a message box when there is
// a desktop, and returns the exit code 1.
int fatalError(std::exception_ptr error, DesktopShell* desktop);

// The text that reports an error escaped from an event handler: its message
// with a full stop (Windows-1251). See handler_errors.h.
std::string handlerErrorMessage(std::exception_ptr error);

}  // namespace nembra
