// The exceptions that carry the user-facing messages, and the error box's text rule.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "rtl/ansistring.h"

namespace rtl {

// Base of every failure the program reports; Message() is the exact text, in code page 950.
class Exception : public std::exception {
public:
    explicit Exception(AnsiString message) : message_(std::move(message)) {}
    const AnsiString& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    AnsiString message_;
};

// The silent abort: ends a command without any message.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};
[[noreturn]] void Abort();

// Text that is no integer, date or time.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A text holding characters that code page 950 cannot hold.
class ECodePageError : public EConvertError {
public:
    ECodePageError(AnsiString message, std::vector<std::string> characters)
        : EConvertError(std::move(message)), characters_(std::move(characters)) {}
    // The offending characters as UTF-8, each once.
    const std::vector<std::string>& Characters() const noexcept { return characters_; }

private:
    std::vector<std::string> characters_;
};

// A failing operation on a text file; ErrorCode is the system's error number (0 when none).
class EInOutError : public Exception {
public:
    EInOutError(AnsiString message, int errorCode) : Exception(std::move(message)), errorCode_(errorCode) {}
    int ErrorCode() const noexcept { return errorCode_; }

private:
    int errorCode_;
};

// Component naming and ownership.
class EComponentError : public Exception {
public:
    using Exception::Exception;
};

// A file named by a layout that cannot be opened: "Cannot open file "%s". %s".
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

// A picture of an unknown kind or with invalid contents.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// The checked conversion of a component to another class: "Invalid class typecast".
class EInvalidCast : public Exception {
public:
    EInvalidCast() : Exception("Invalid class typecast") {}
};

// A failure of the data-access layer; the text is the driver's or the data set's.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// The text that the standard error box shows for a message: a full stop is added when the
// message's last byte sorts after the full stop.
AnsiString ErrorBoxText(const AnsiString& message);

}  // namespace rtl
