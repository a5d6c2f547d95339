// The station's exceptions. Each names its class, which the "Application Error"
// text shows. Messages are Windows-1251 texts like every other text of the station.
#pragma once

#include <stdexcept>
#include <string>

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

// A text that should hold a number does not.
NEMBRA_ERROR_CLASS(ConvertError);
// A file cannot be created, read or written.
NEMBRA_ERROR_CLASS(FileError);
// A network exchange failed.
NEMBRA_ERROR_CLASS(NetworkError);

#undef NEMBRA_ERROR_CLASS

}  // namespace nembra
