// The runtime's text type: UTF-16 code units, length counted in code units,
// and lenient conversions to and from UTF-8 for printing and OS messages.
// (The strict UTF-8 codec the components rely on lives in Encoding.h; both
// share one implementation in Encoding.cpp.)
#pragma once

#include <string>
#include <string_view>

using UnicodeString = std::u16string;

// An unpaired surrogate becomes U+FFFD (the same bytes as TEncoding::UTF8()).
std::string UnicodeToUtf8Lenient(const UnicodeString& text);
// Lenient: an ill-formed sequence becomes U+FFFD. For OS texts and literals.
UnicodeString Utf8ToUnicodeLenient(std::string_view text);
