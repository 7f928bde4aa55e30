// The library exception EKelvane and the conversion component TConvert,
// which turns strings into bytes (one byte per character or UTF-8) and back.
#pragma once

#include <cstdint>

#include "components/CryptBase.h"
#include "runtime/Exception.h"
#include "runtime/Memory.h"
#include "runtime/UnicodeString.h"

// The one exception class the components raise themselves. Code() is the
// engine's ErrorCode it was built from, 0 when built from a message.
class EKelvane : public Exception {
  public:
    // A failure the components detect themselves; Code() is 0.
    explicit EKelvane(const UnicodeString& errorMessag);
    // An engine failure: the message is the engine's message for the code,
    // "error : " and its text, or "unknown error!" for a code it lacks.
    explicit EKelvane(int32_t Code);

    int32_t Code() const noexcept { return FCode; }

  private:
    int32_t FCode = 0;
};

// The text formats of TConvert, numbered 0 to 4; the first four are the
// engine's codecs. Values outside the range can be stored and are reported
// by the conversions that read them.
enum class TConvertType : uint8_t { base64, hexa, base64url, base32, raw };

// How text becomes message bytes: exactly yesUni means UTF-8, any other
// value one byte per character.
enum class TUnicode : uint8_t { noUni, yesUni };

class TConvert : public TVyxCryptBase {
  public:
    // The owner constructor (stored descriptions): hexa, in the owner's list.
    explicit TConvert(TComponent* AOwner);
    // A converter without an owner, freed by whoever makes it: hexa.
    TConvert();
    // A converter without an owner with the given format, not range-checked.
    explicit TConvert(TConvertType AType);

    static const TComponentClass& ClassInfo();
    const TComponentClass& ClassType() const override { return ClassInfo(); }

    // Published AType (default hexa): reads and writes FType, unchecked.
    TConvertType GetAType() const noexcept { return FType; }
    void SetAType(TConvertType AType) noexcept { FType = AType; }

    // One byte per character: a character below 256 gives its code; any
    // other the byte at the same index of the whole string in the ANSI code
    // page (Windows-1252, one byte per code unit, '?' where it has none).
    TBytes StringToByteArray(const UnicodeString& str) const;
    // NUL-terminated copy of StringToByteArray(str).
    TPlainBuffer StringToPAnsiChar(const UnicodeString& str) const;
    // NUL-terminated UTF-8 form of str (an unpaired surrogate gives U+FFFD).
    TPlainBuffer UnicodeToPAnsiChar(const UnicodeString& str) const;
    // Byte count of the UTF-8 form; equals UnicodeToPAnsiChar(str).Size().
    int32_t PAnsiCharFromUnicodeLength(const UnicodeString& str) const;
    // 1 if some character's code is above 255, else 0.
    int32_t TestUnicode(const UnicodeString& str) const;
    // StringToByteArray(str) decoded as UTF-8; ill-formed bytes raise
    // EEncodingError.
    UnicodeString StringToUnicode(const UnicodeString& str) const;
    // One character per byte, its code being the byte's value.
    UnicodeString TBytesToString(const TBytes& t) const;
    // The code of each character; a character of 128 or more raises EKelvane.
    TBytes StringToTBytes(const UnicodeString& str) const;
    // UnicodeToPAnsiChar for yesUni, StringToPAnsiChar otherwise; msgLen
    // receives the content length.
    TPlainBuffer StringToBuffer(const UnicodeString& str, TUnicode u, int32_t& msgLen) const;
    TPlainBuffer StringToBufferA(const UnicodeString& str, TUnicode u) const;

  private:
    TConvertType FType = TConvertType::hexa;
};
