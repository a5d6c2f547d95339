/*
 * Turns an uncaught exception into the texts the user sees. describeError gets a class name and
 * message from any exception, and applicationErrorText with withFullStop shapes them. fatalError
 * sends the result to standard error, the journal and an error box.
 */
#include "app/fatal_error.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <typeinfo>

#include "core/cp1251.h"
#include "core/errors.h"
#include "core/journal.h"
#include "shell/desktop_shell.h"

namespace nembra {

namespace {

std::string demangle(const char* name) {
    int status = 0;
    // __cxa_demangle returns malloc'd text or null, which std::free releases. Any nonzero status
    // falls back to the raw name.
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && text ? text.get() : name;
}

std::string withFullStop(const std::string& message) {
    // "disk full" becomes "disk full.", and an empty message becomes ".".
    return !message.empty() && message.back() == '.' ? message : message + ".";
}

std::string moduleName() {
    std::error_code ec;
    // When the link cannot be read, the module is called nembra.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("nembra") : exe.filename().string();
}

}  // namespace

ErrorDescription describeError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return {e.className(), e.what()};
    } catch (const std::exception& e) {
        return {demangle(typeid(e).name()), e.what()};
    } catch (...) {
        return {"unknown", "unknown error"};
    }
}

std::string applicationErrorText(const ErrorDescription& error, std::string_view module, const void* address) {
    std::string text = "Exception " + error.className + " in module " + std::string(module);
    if (address) {
        char buf[32];
        std::snprintf(buf, sizeof buf, " at %p", address);
        text += buf;
    }
    text += ".\r\n" + withFullStop(error.message) + "\r\n";
    return text;
}

std::string settingKeyLine(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ConvertError& e) {
        // Only a ConvertError that carries a key gives a line. Every other error, and a
        // ConvertError without a key, ends in the empty result.
        if (!e.settingKey().empty())
            return "settings.ini: the value of " + cp1251ToUtf8(e.settingKey()) +
                   " is wrong: " + cp1251ToUtf8(e.what());
    } catch (...) {
    }
    return {};
}

int fatalError(std::exception_ptr error, DesktopShell* desktop) {
    const std::string text = applicationErrorText(describeError(error), moduleName());
    // Flushed here so the text reaches standard error before the box waits for the user.
    std::fputs(cp1251ToUtf8(text).c_str(), stderr);
    std::fflush(stderr);
    if (const std::string line = settingKeyLine(error); !line.empty()) journalLine(line);
    if (desktop) desktop->showErrorBox("Application Error", text);
    return 1;
}

std::string handlerErrorMessage(std::exception_ptr error) { return withFullStop(describeError(error).message); }

}  // namespace nembra
