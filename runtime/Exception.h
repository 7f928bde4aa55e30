// The runtime's exception family: a UnicodeString message, what() in UTF-8,
// and the message formatting behind CreateFmt.
#pragma once

#include <concepts>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <utility>
#include <variant>

#include "runtime/UnicodeString.h"

// One argument of Format: an integer or a text.
struct TFormatArg {
    template <std::integral T>
    TFormatArg(T value) : Value(static_cast<int64_t>(value)) {}
    TFormatArg(UnicodeString text) : Value(std::move(text)) {}
    TFormatArg(const char16_t* text) : Value(UnicodeString(text)) {}

    std::variant<int64_t, UnicodeString> Value;
};

// Replaces each %d (integer) and %s (text) by the next argument and %% by %.
// Any other directive, a missing argument or one of the wrong kind raises
// EConvertError.
UnicodeString Format(const UnicodeString& format, std::initializer_list<TFormatArg> args);

class Exception : public std::exception {
  public:
    explicit Exception(UnicodeString message);
    const UnicodeString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FWhat.c_str(); }

    // The formatting constructor, for this class or any class E derived from
    // it that takes its message: throw Exception::CreateFmt<E>(u"Bad (%d)", {n}).
    template <class E = Exception>
    static E CreateFmt(const UnicodeString& format, std::initializer_list<TFormatArg> args) {
        return E(Format(format, args));
    }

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
// The plain allocation could not supply a block that must exist.
class EOutOfMemory : public Exception {
  public:
    EOutOfMemory() : Exception(u"Out of memory") {}
};
// A value does not fit the range of the type that must carry it.
class ERangeError : public Exception {
  public:
    ERangeError() : Exception(u"Range check error") {}
};
