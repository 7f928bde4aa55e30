// The runtime's text encodings, as the components know them through TEncoding:
//  - UTF8(): encoding writes an unpaired surrogate as U+FFFD (EF BF BD), so
//    every string has a UTF-8 form and GetByteCount always equals the size of
//    GetBytes; decoding is strict: ill-formed input (a bad or cut-short
//    sequence, an overlong form, an encoded surrogate, a value above U+10FFFF)
//    raises EEncodingError.
//  - ANSI(): the system's ANSI code page, fixed to Windows-1252 on this
//    platform. Each UTF-16 code unit gives exactly one byte, '?' for a
//    character the code page lacks (so a surrogate pair gives "??"); each byte
//    gives one character, the five bytes the code page leaves undefined
//    (0x81, 0x8D, 0x8F, 0x90, 0x9D) giving U+0081 and so on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/Memory.h"
#include "runtime/UnicodeString.h"

class TEncoding {
  public:
    virtual ~TEncoding() = default;

    virtual TBytes GetBytes(std::u16string_view text) const = 0;
    // Writes exactly GetByteCount(text) bytes to `bytes`, which the caller
    // sized: no copy of the bytes is left in memory the encoder releases.
    virtual void GetBytes(std::u16string_view text, uint8_t* bytes) const = 0;
    virtual size_t GetByteCount(std::u16string_view text) const = 0;
    virtual UnicodeString GetString(const uint8_t* bytes, size_t count) const = 0;
    UnicodeString GetString(const TBytes& bytes) const {
        return GetString(bytes.data(), bytes.size());
    }

    static const TEncoding& UTF8();
    static const TEncoding& ANSI();
};

// The message of the EEncodingError raised by strict decoding.
inline constexpr char16_t kNoMappingForUnicodeCharacter[] =
    u"No mapping for the Unicode character exists in the target multi-byte code page";
