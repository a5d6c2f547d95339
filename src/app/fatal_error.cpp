#include "app/fatal_error.h"

#include <cxxabi.h>

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "app/cp1251.h"
#include "app/errors.h"
#include <filesystem>

namespace nembra {

namespace {

std::string demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && text ? text.get() : name;
}

std::string withFullStop(const std::string& message) {
    return !message.empty() && message.back() == '.' ? message : message + ".";
}

std::string moduleName() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("nembra") : exe.filename().string();
}

QString toUi(const std::string& cp1251) {
    auto utf16 = cp1251ToUtf16(cp1251);
    return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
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

int fatalError(std::exception_ptr error, bool gui) {
    const std::string text = applicationErrorText(describeError(error), moduleName());
    std::fputs(cp1251ToUtf8(text).c_str(), stderr);
    std::fflush(stderr);
    if (gui && qobject_cast<QApplication*>(QCoreApplication::instance()))
        QMessageBox(QMessageBox::Critical, QStringLiteral("Application Error"), toUi(text)).exec();
    return 1;
}

void reportHandlerError(std::exception_ptr error, bool gui) {
    const std::string message = withFullStop(describeError(error).message);
    std::fprintf(stderr, "nembra: %s\n", cp1251ToUtf8(message).c_str());
    std::fflush(stderr);
    if (gui && qobject_cast<QApplication*>(QCoreApplication::instance()))
        QMessageBox(QMessageBox::Critical, QStringLiteral("nembra"), toUi(message)).exec();
}

}  // namespace nembra
