// The station's exceptions. Each names its class, which the "Application Error"
// text shows. Messages are Windows-1251 texts like every other text of the station.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace nembra {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    virtual const char* className() const noexcept { return "Error"; }
};

#define NEMBRA_ERROR_CLASS(Name)                                          \
    class Name : public Error {                                           \
    public:                                                               \
        using Error::Error;                                               \
        const char* className() const noexcept override { return #Name; } \
    }

// A file cannot be created, read or written.
NEMBRA_ERROR_CLASS(FileError);
// A network exchange failed.
NEMBRA_ERROR_CLASS(NetworkError);

#undef NEMBRA_ERROR_CLASS

// A text that should hold a number does not. When the text is the value of a
// settings.ini key, the error names the key apart from its message, whose
// words are the ones the station has always shown.
class ConvertError : public Error {
public:
    using Error::Error;
    ConvertError(const std::string& message, std::string settingKey)
        : Error(message), settingKey_(std::move(settingKey)) {}
    const char* className() const noexcept override { return "ConvertError"; }
    // Empty when the text was no setting's value.
    const std::string& settingKey() const noexcept { return settingKey_; }

private:
    std::string settingKey_;
};

}  // namespace nembra
