// The library exception EKelvane and the conversion component TConvert,
// which turns strings into bytes (one byte per character or UTF-8) and back,
// bytes into text formats and back, texts between formats, and 64-bit
// integers into base58.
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

    // Text formats (FType). A negative count raises EKelvane; a size or count
    // beyond 32 bits raises ERangeError; a format outside TConvertType raises
    // EKelvane "Bad Type (%d)" where bytes or text must be converted.

    // The text of charlen bytes: raw gives one character per byte (nothing for
    // a count of 0 or less), the other formats the engine codec's text.
    UnicodeString CharToFormat(const uint8_t* charstring, int32_t charlen) const;
    // The bytes of str: CharLength(str) bytes, decoded bytes first and zeros
    // after them (a text with blanks or, in hexa, non-digits decodes to fewer
    // bytes than it counts), then a 0. A text the codec rejects raises
    // EKelvane with the engine's code. Characters count as their low bytes;
    // one whose low byte is 0 ends the text.
    TPlainBuffer FormatToChar(const UnicodeString& str) const;
    // One more than the characters the encoder writes for charlen bytes.
    int32_t OutputFormatLength(int32_t charlen) const;
    // The bytes that the "="-completed text decodes to when every character
    // is one the decoder reads; otherwise an upper bound.
    int32_t CharLength(const UnicodeString& charstring) const;
    // The exact number of bytes FormatToChar(str) decodes when it accepts
    // str: unlike CharLength, blanks and, in hexa, non-digits count nothing.
    int32_t DecodedLength(const UnicodeString& str) const;
    // The string's bytes, one per character (StringToByteArray), as text.
    UnicodeString StringToFormat(const UnicodeString& charstring) const;
    // One character per decoded byte: hexa is read by pairs of digits (a last
    // single digit is ignored; a pair that is not two hexadecimal digits
    // raises EConvertError); raw is returned unchanged; a format outside
    // TConvertType gives the empty string.
    UnicodeString FormatToString(const UnicodeString& str);
    // The string's UTF-8 bytes as text.
    UnicodeString UnicodeStringToFormat(const UnicodeString& str) const;
    // The decoded bytes read as UTF-8 (EEncodingError when ill-formed).
    UnicodeString FormatToUnicodeString(const UnicodeString& str);
    // len bytes from the system's random generator, as text.
    UnicodeString RandomString(int32_t len) const;

    // Format conversions: the bytes of a text in one format as text in
    // another. Base32 and base64 sources are first completed with "=". Only
    // the bytes the source decodes to are carried over: blanks and, in hexa,
    // non-digits add none. FType is restored on every exit, also when the
    // source is rejected.
    UnicodeString Base64ToHexa(const UnicodeString& base64String);
    UnicodeString Base64urlToHexa(const UnicodeString& inString);
    UnicodeString Base64urlToBase64(const UnicodeString& inString);
    UnicodeString HexaToBase64(const UnicodeString& hexaString);
    UnicodeString HexaToBase64url(const UnicodeString& inString);
    UnicodeString Base64ToBase64url(const UnicodeString& inString);
    UnicodeString Base32ToHexa(const UnicodeString& base32String);
    UnicodeString HexaToBase32(const UnicodeString& hexaString);
    UnicodeString Base32ToBase64url(const UnicodeString& inString);
    UnicodeString Base64urlToBase32(const UnicodeString& inString);
    UnicodeString Base32ToBase64(const UnicodeString& inString);
    UnicodeString Base64ToBase32(const UnicodeString& inString);

    // The key's bytes in reverse order, as text in FType. hexa swaps the
    // pairs of characters without decoding them (an odd length raises
    // EKelvane); base64, base64url and base32 decode, reverse and re-encode
    // in normal form; raw reverses the characters, each taken as its low
    // byte; another FType raises "Bad Type (%d)". Its own inverse.
    UnicodeString KeyRSAOpenSSLToKeyTRSAEncSign(const UnicodeString& strKey);
    UnicodeString KeyTRSAEncSignToKeyRSAOpenSSL(const UnicodeString& strKey);

    // An unsigned 64-bit integer in base 58 ("123456789abc...XYZ", most
    // significant digit first; 0 is "1"). Decoding works modulo 2^64; a
    // character outside the alphabet raises EKelvane.
    UnicodeString Base58Encode(uint64_t value) const;
    uint64_t Base58Decode(const UnicodeString& encoded) const;

  private:
    // Completes a base32 / base64 / base64url text with "=" to whole groups.
    UnicodeString AppendPadding(const UnicodeString& text) const;
    UnicodeString ConvertFormat(const UnicodeString& text, TConvertType source,
                                TConvertType target);

    TConvertType FType = TConvertType::hexa;
};
