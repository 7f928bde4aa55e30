// UTF-8 (strict and lenient over one decoder and one encoder) and the
// Windows-1252 ANSI code page.
#include "runtime/Encoding.h"

#include <string.h>

#include <array>
#include <string>

#include "runtime/Exception.h"

namespace {
constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Calls emit(codePoint) for each character of the UTF-16 text; a surrogate
// that is not part of a pair is passed on as U+FFFD.
template <class Emit>
void ForEachCodePoint(std::u16string_view text, Emit emit) {
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            c = kReplacement;
        }
        emit(c);
    }
}

size_t Utf8Length(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

template <class Bytes>
void AppendUtf8(Bytes& out, char32_t c) {
    using Byte = typename Bytes::value_type;
    switch (Utf8Length(c)) {
        case 1:
            out.push_back(static_cast<Byte>(c));
            break;
        case 2:
            out.push_back(static_cast<Byte>(0xC0 | (c >> 6)));
            out.push_back(static_cast<Byte>(0x80 | (c & 0x3F)));
            break;
        case 3:
            out.push_back(static_cast<Byte>(0xE0 | (c >> 12)));
            out.push_back(static_cast<Byte>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<Byte>(0x80 | (c & 0x3F)));
            break;
        default:
            out.push_back(static_cast<Byte>(0xF0 | (c >> 18)));
            out.push_back(static_cast<Byte>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<Byte>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<Byte>(0x80 | (c & 0x3F)));
    }
}

// Appends through a raw pointer into storage the caller sized.
struct TByteSink {
    using value_type = uint8_t;
    uint8_t* Next;
    void push_back(uint8_t byte) { *Next++ = byte; }
};

template <class Bytes>
Bytes EncodeUtf8(std::u16string_view text) {
    Bytes out;
    out.reserve(text.size());
    ForEachCodePoint(text, [&out](char32_t c) { AppendUtf8(out, c); });
    return out;
}

void AppendUtf16(UnicodeString& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

// Length of the well-formed UTF-8 sequence at the start of bytes[0, n), with
// its code point in `c`; 0 when the sequence is ill-formed or cut short. The
// ranges of the second byte exclude overlong forms, surrogates and values
// above U+10FFFF.
size_t DecodeUtf8Sequence(const uint8_t* bytes, size_t n, char32_t& c) {
    const uint8_t lead = bytes[0];
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    size_t length = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;  // overlong below U+0800
        if (lead == 0xED)
            high = 0x9F;  // surrogates U+D800..U+DFFF
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;  // overlong below U+10000
        if (lead == 0xF4)
            high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    if (n < length || bytes[1] < low || bytes[1] > high)
        return 0;
    c = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((bytes[k] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (bytes[k] & 0x3F);
    }
    return length;
}

enum class TOnIllFormed { Replace, Raise };

UnicodeString DecodeUtf8(const uint8_t* bytes, size_t count, TOnIllFormed onIllFormed) {
    UnicodeString out;
    out.reserve(count);
    size_t i = 0;
    while (i < count) {
        char32_t c = 0;
        size_t length = DecodeUtf8Sequence(bytes + i, count - i, c);
        if (length == 0) {
            if (onIllFormed == TOnIllFormed::Raise) {
                // The text decoded so far may be a clear text: it goes wiped.
                explicit_bzero(out.data(), out.size() * sizeof(char16_t));
                throw EEncodingError(kNoMappingForUnicodeCharacter);
            }
            c = kReplacement;
            length = 1;
        }
        AppendUtf16(out, c);
        i += length;
    }
    return out;
}

class TUTF8Encoding final : public TEncoding {
  public:
    // Sized first, so no partly grown copy of the bytes is released unwiped.
    TBytes GetBytes(std::u16string_view text) const override {
        TBytes out(GetByteCount(text));
        GetBytes(text, out.data());
        return out;
    }

    void GetBytes(std::u16string_view text, uint8_t* bytes) const override {
        TByteSink sink{bytes};
        ForEachCodePoint(text, [&sink](char32_t c) { AppendUtf8(sink, c); });
    }

    size_t GetByteCount(std::u16string_view text) const override {
        size_t count = 0;
        ForEachCodePoint(text, [&count](char32_t c) { count += Utf8Length(c); });
        return count;
    }

    UnicodeString GetString(const uint8_t* bytes, size_t count) const override {
        return DecodeUtf8(bytes, count, TOnIllFormed::Raise);
    }
};

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; 0 marks the five
// bytes it leaves undefined, which map to the C1 control of the same value.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 0x88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 0x98
};
constexpr uint8_t kCp1252HighFirst = 0x80;
constexpr uint8_t kMissing = '?';

char16_t Cp1252ToUnicode(uint8_t byte) {
    if (byte < kCp1252HighFirst || byte >= kCp1252HighFirst + 32)
        return byte;
    const char16_t mapped = kCp1252High[byte - kCp1252HighFirst];
    return mapped != 0 ? mapped : byte;
}

uint8_t UnicodeToCp1252(char16_t c) {
    const bool sameAsLatin1 = c < kCp1252HighFirst || (c >= 0xA0 && c <= 0xFF);
    if (sameAsLatin1)
        return static_cast<uint8_t>(c);
    for (unsigned i = 0; i < 32; ++i) {
        const auto byte = static_cast<uint8_t>(kCp1252HighFirst + i);
        if (Cp1252ToUnicode(byte) == c)
            return byte;
    }
    return kMissing;
}

class TAnsiEncoding final : public TEncoding {
  public:
    TBytes GetBytes(std::u16string_view text) const override {
        TBytes out(text.size());
        GetBytes(text, out.data());
        return out;
    }

    void GetBytes(std::u16string_view text, uint8_t* bytes) const override {
        for (char16_t c : text) *bytes++ = UnicodeToCp1252(c);
    }

    size_t GetByteCount(std::u16string_view text) const override { return text.size(); }

    UnicodeString GetString(const uint8_t* bytes, size_t count) const override {
        UnicodeString out;
        out.reserve(count);
        for (size_t i = 0; i < count; ++i) out += Cp1252ToUnicode(bytes[i]);
        return out;
    }
};
}  // namespace

const TEncoding& TEncoding::UTF8() {
    static const TUTF8Encoding encoding;
    return encoding;
}

const TEncoding& TEncoding::ANSI() {
    static const TAnsiEncoding encoding;
    return encoding;
}

std::string UnicodeToUtf8Lenient(const UnicodeString& text) {
    return EncodeUtf8<std::string>(text);
}

UnicodeString Utf8ToUnicodeLenient(std::string_view text) {
    return DecodeUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                      TOnIllFormed::Replace);
}
