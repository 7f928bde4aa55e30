// Exception: keeps the UTF-16 message and its UTF-8 form for what(); Format.
#include "runtime/Exception.h"

#include <utility>

// FWhat is built from FMessage after the move; this works because FMessage is declared first. The
// lenient encoder turns an unpaired surrogate into U+FFFD, so a bad message never makes the
// constructor throw.
Exception::Exception(UnicodeString message)
    : FMessage(std::move(message)), FWhat(UnicodeToUtf8Lenient(FMessage)) {}

namespace {
[[noreturn]] void BadFormat(const UnicodeString& format) {
    throw EConvertError(u"Format '" + format + u"' invalid or incompatible with argument");
}

UnicodeString DecimalText(int64_t value) {
    std::string digits = std::to_string(value);
    return UnicodeString(digits.begin(), digits.end());
}
}  // namespace

UnicodeString Format(const UnicodeString& format, std::initializer_list<TFormatArg> args) {
    UnicodeString out;
    auto next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != u'%') {
            out += format[i];
            continue;
        }
        // A lone % at the end of the format has no directive letter and raises.
        if (++i == format.size())
            BadFormat(format);
        const char16_t directive = format[i];
        if (directive == u'%') {
            out += u'%';
            continue;
        }
        // Every directive other than %% takes the next argument, and extra arguments go unused.
        // For example, u"%d%%" with {5} gives "5%".
        if (next == args.end())
            BadFormat(format);
        const TFormatArg& arg = *next++;
        // The directive must match the argument's kind. %d given a text, or %s given an integer,
        // raises just like an unknown letter.
        if (directive == u'd' && std::holds_alternative<int64_t>(arg.Value)) {
            out += DecimalText(std::get<int64_t>(arg.Value));
        } else if (directive == u's' && std::holds_alternative<UnicodeString>(arg.Value)) {
            out += std::get<UnicodeString>(arg.Value);
        } else {
            BadFormat(format);
        }
    }
    return out;
}
