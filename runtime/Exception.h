// The runtime's exception family: a UnicodeString message, what() in UTF-8.
#pragma once

#include <exception>
#include <string>

#include "runtime/UnicodeString.h"

class Exception : public std::exception {
public:
    explicit Exception(UnicodeString message);
    const UnicodeString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FWhat.c_str(); }

private:
    UnicodeString FMessage;
    std::string FWhat;
};

// A file stream could not open its file; the message names the path and reason.
class EFOpenError : public Exception {
    using Exception::Exception;
};
class EReadError : public Exception {
    using Exception::Exception;
};
class EWriteError : public Exception {
    using Exception::Exception;
};
class EConvertError : public Exception {
    using Exception::Exception;
};
// Ill-formed text for an encoding (strict UTF-8 decoding).
class EEncodingError : public Exception {
    using Exception::Exception;
};
