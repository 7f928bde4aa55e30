// Lenient UTF-8 <-> UTF-16 conversions used where text is only shown.
#include "runtime/UnicodeString.h"

namespace {
// U+FFFD, the Unicode replacement character, stands in for every unpaired surrogate and every
// refused byte sequence.
constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Encodes one code point as 1 to 4 UTF-8 bytes chosen by range; for example, U+00E9 gives C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Code points from U+10000 up become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, which
// gives D83D DE00.
void AppendUtf16(UnicodeString& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}
}  // namespace

std::string UnicodeToUtf8Lenient(const UnicodeString& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Only a high surrogate directly followed by a low one is combined; any other surrogate
        // becomes U+FFFD.
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

UnicodeString Utf8ToUnicodeLenient(std::string_view text) {
    UnicodeString out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // extra is the number of continuation bytes the lead byte calls for; the value 4 marks a
        // lead byte refused outright, such as a lone continuation byte, C0 or C1.
        size_t extra = lead < 0x80 ? 0 : lead >= 0xF0 && lead <= 0xF4 ? 3
                                     : lead >= 0xE0                  ? 2
                                     : lead >= 0xC2 && lead <= 0xDF  ? 1
                                                                     : 4;
        // When the sequence would run past the end, only the lead byte is replaced and skipped,
        // and decoding resumes at the next byte.
        if (extra == 4 || i + extra >= text.size()) {  // bad lead byte or cut short
            AppendUtf16(out, kReplacement);
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload bits: 0x1F for two-byte forms, 0x0F for three and
        // 0x07 for four.
        char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        bool wellFormed = true;
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                wellFormed = false;
                break;
            }
            c = (c << 6) | (next & 0x3F);
        }
        // Refuses overlong forms, values above U+10FFFF and encoded surrogates; for example, E0 80
        // 80 decodes to 0, below 0x800, so it becomes U+FFFD. Only one byte is consumed on
        // refusal, so the following bytes are examined again.
        const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (!wellFormed || c < minimum[extra] || c > 0x10FFFF || IsHighSurrogate(c) ||
            IsLowSurrogate(c)) {
            AppendUtf16(out, kReplacement);
            ++i;
            continue;
        }
        AppendUtf16(out, c);
        i += extra + 1;
    }
    return out;
}
