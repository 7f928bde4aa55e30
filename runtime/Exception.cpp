// Exception: keeps the UTF-16 message and its UTF-8 form for what().
#include "runtime/Exception.h"

#include <utility>

Exception::Exception(UnicodeString message)
    : FMessage(std::move(message)), FWhat(UnicodeToUtf8Lenient(FMessage)) {}
