// EKelvane and TConvert: byte strings, text formats, format conversions, key
// byte order and base58.
#include "components/MiscObj.h"

#include <climits>
#include <cstring>
#include <string_view>
#include <utility>

#include "components/Wipe.h"
#include "engine/alloc.h"
#include "engine/codecs.h"
#include "engine/errors.h"
#include "engine/random.h"
#include "runtime/Encoding.h"

namespace {
constexpr char16_t kUnicodeNotAccepted[] =
    u"Misuse of this function: Unicode characters are not accepted!";
constexpr char16_t kFirstNonAnsiChar = 256;

UnicodeString EngineMessage(int32_t code) {
    // One byte past what ErrorCodeMessage writes stays zero, so the message
    // always ends inside the array.
    char message[kErrorMessageSize + 1] = {};
    ErrorCodeMessage(code, message);
    const size_t length = strnlen(message, sizeof message);
    return TEncoding::ANSI().GetString(reinterpret_cast<const uint8_t*>(message), length);
}

// Lengths handed out as 32-bit counts must fit them.
int32_t CheckedLength(size_t length) {
    if (length > INT32_MAX)
        throw ERangeError();
    return static_cast<int32_t>(length);
}

constexpr std::pair<std::u16string_view, TConvertType> kConvertTypeNames[] = {
    {u"base64", TConvertType::base64},
    {u"hexa", TConvertType::hexa},
    {u"base64url", TConvertType::base64url},
    {u"base32", TConvertType::base32},
    {u"raw", TConvertType::raw}};

TConvertType ConvertTypeNamed(const UnicodeString& name) {
    for (const auto& [text, value] : kConvertTypeNames) {
        if (text == name)
            return value;
    }
    throw EReadError(u"Invalid property value: " + name);
}

// Writes str.size() bytes, one per character: a character below 256 gives
// its code, any other the byte at the same index of the whole string in the
// ANSI code page. That code page gives one byte per code unit, so converting
// the character alone gives that byte without a converted copy of the text.
void OneBytePerCharacter(const UnicodeString& str, uint8_t* bytes) {
    const std::u16string_view text(str);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] < kFirstNonAnsiChar) {
            bytes[i] = static_cast<uint8_t>(text[i]);
        } else {
            TEncoding::ANSI().GetBytes(text.substr(i, 1), bytes + i);
        }
    }
}
}  // namespace

EKelvane::EKelvane(const UnicodeString& errorMessag) : Exception(errorMessag) {}

EKelvane::EKelvane(int32_t Code) : Exception(EngineMessage(Code)), FCode(Code) {}

TConvert::TConvert(TComponent* AOwner) : TVyxCryptBase(AOwner) {}

TConvert::TConvert() = default;

TConvert::TConvert(TConvertType AType) : FType(AType) {}

const TComponentClass& TConvert::ClassInfo() {
    static const TComponentClass info{
        "TConvert",
        &TVyxCryptBase::ClassInfo(),
        [](TComponent* owner) -> TComponent* { return new TConvert(owner); },
        {
            {"AType",
             [](TComponent& c, const TStoredValue& v) {
                 static_cast<TConvert&>(c).SetAType(ConvertTypeNamed(v.AsIdentifier()));
             },
             "hexa"},
        },
        {}};
    return info;
}

TBytes TConvert::StringToByteArray(const UnicodeString& str) const {
    TBytes bytes(str.size());
    OneBytePerCharacter(str, bytes.data());
    return bytes;
}

// Written straight into the caller's buffer: no intermediate copy of the
// (key) bytes is left behind in released memory.
TPlainBuffer TConvert::StringToPAnsiChar(const UnicodeString& str) const {
    TPlainBuffer buffer = TPlainBuffer::Allocate(str.size());
    OneBytePerCharacter(str, buffer.Data());
    return buffer;
}

TPlainBuffer TConvert::UnicodeToPAnsiChar(const UnicodeString& str) const {
    const TEncoding& utf8 = TEncoding::UTF8();
    TPlainBuffer buffer = TPlainBuffer::Allocate(utf8.GetByteCount(str));
    utf8.GetBytes(str, buffer.Data());
    return buffer;
}

int32_t TConvert::PAnsiCharFromUnicodeLength(const UnicodeString& str) const {
    return CheckedLength(TEncoding::UTF8().GetByteCount(str));
}

int32_t TConvert::TestUnicode(const UnicodeString& str) const {
    for (char16_t c : str) {
        if (c >= kFirstNonAnsiChar)
            return 1;
    }
    return 0;
}

UnicodeString TConvert::StringToUnicode(const UnicodeString& str) const {
    TBytes bytes = StringToByteArray(str);
    const TWipeOnExit wipe(bytes);
    return TEncoding::UTF8().GetString(bytes);
}

UnicodeString TConvert::TBytesToString(const TBytes& t) const {
    return UnicodeString(t.begin(), t.end());
}

TBytes TConvert::StringToTBytes(const UnicodeString& str) const {
    // The UTF-8 form is as long as the string exactly when every character is
    // below 128.
    if (TEncoding::UTF8().GetByteCount(str) != str.size())
        throw EKelvane(kUnicodeNotAccepted);
    TBytes bytes(str.size());
    for (size_t i = 0; i < str.size(); ++i) bytes[i] = static_cast<uint8_t>(str[i]);
    return bytes;
}

TPlainBuffer TConvert::StringToBuffer(const UnicodeString& str, TUnicode u, int32_t& msgLen) const {
    TPlainBuffer buffer = StringToBufferA(str, u);
    // The UTF-8 byte count for yesUni, the string's length otherwise: both
    // are the content length.
    msgLen = CheckedLength(buffer.Size());
    return buffer;
}

TPlainBuffer TConvert::StringToBufferA(const UnicodeString& str, TUnicode u) const {
    return u == TUnicode::yesUni ? UnicodeToPAnsiChar(str) : StringToPAnsiChar(str);
}

// ---- Text formats -----------------------------------------------------------

namespace {
constexpr char16_t kPadChar = u'=';
constexpr uint8_t kHighestBlank = 0x21;
constexpr int kHexRadix = 16;
constexpr char16_t kBase58Alphabet[] =
    u"123456789abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ";
constexpr uint64_t kBase58Radix = 58;

// The engine codec of a format and the group its "=" completion fills.
struct TCodec {
    ErrorCode (*encode)(const uint8_t*, uint32_t, char*);
    ErrorCode (*decode)(const char*, uint8_t*);
    size_t groupChars;  // 0: no completion
};

// Null for raw and for values outside TConvertType.
const TCodec* CodecOf(TConvertType type) {
    static constexpr TCodec kBase64{CharToBase64, Base64ToChar, 4};
    static constexpr TCodec kHexa{CharToHexa, HexaToChar, 0};
    static constexpr TCodec kBase64url{CharToBase64url, Base64urlToChar, 4};
    static constexpr TCodec kBase32{CharToBase32, Base32ToChar, 8};
    switch (type) {
        case TConvertType::base64:
            return &kBase64;
        case TConvertType::hexa:
            return &kHexa;
        case TConvertType::base64url:
            return &kBase64url;
        case TConvertType::base32:
            return &kBase32;
        default:
            return nullptr;
    }
}

[[noreturn]] void RaiseBadType(TConvertType type) {
    throw Exception::CreateFmt<EKelvane>(u"Bad Type (%d)", {static_cast<int>(type)});
}

void RaiseOnFailure(ErrorCode code) {
    if (code != kErrSuccess)
        throw EKelvane(code);
}

// A byte count handed to a conversion has no meaning below 0.
void CheckCount(int32_t count) {
    if (count < 0)
        throw Exception::CreateFmt<EKelvane>(u"Bad length (%d): a byte count cannot be negative",
                                             {count});
}

int32_t ToLength(int64_t value) {
    if (value > INT32_MAX)
        throw ERangeError();
    return static_cast<int32_t>(value);
}

// The engine reads a character as its low byte.
uint8_t LowByte(char16_t c) {
    return static_cast<uint8_t>(c & 0xFF);
}

// The engine decoders' blank: at most 0x21 as a signed 8-bit number.
bool IsBlank(uint8_t b) {
    return static_cast<int8_t>(b) <= static_cast<int8_t>(kHighestBlank);
}

int HexDigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// The runtime's text-to-integer conversion of "$" and a pair of characters.
char16_t HexPairValue(char16_t high, char16_t low) {
    const int highValue = HexDigitValue(high);
    const int lowValue = HexDigitValue(low);
    if (highValue < 0 || lowValue < 0) {
        const UnicodeString text = UnicodeString(u"$") + high + low;
        throw Exception::CreateFmt<EConvertError>(u"'%s' is not a valid integer value", {text});
    }
    return static_cast<char16_t>(highValue * kHexRadix + lowValue);
}

// The pairs of characters of an even-length text in reverse order.
UnicodeString ReversePairs(const UnicodeString& text) {
    UnicodeString reversed;
    reversed.reserve(text.size());
    for (size_t end = text.size(); end >= 2; end -= 2) reversed.append(text, end - 2, 2);
    return reversed;
}

using TTextConversion = UnicodeString (TConvert::*)(const UnicodeString&);

// The key's bytes reversed through its hexa text; both hexa texts of the key
// are wiped before their storage goes.
UnicodeString ReverseThroughHexa(TConvert& convert, TTextConversion toHexa,
                                 TTextConversion fromHexa, const UnicodeString& key) {
    UnicodeString hexa = (convert.*toHexa)(key);
    const TWipeOnExit wipeHexa(hexa);
    UnicodeString reversed = ReversePairs(hexa);
    const TWipeOnExit wipeReversed(reversed);
    return (convert.*fromHexa)(reversed);
}

// Gives a converter's format back when a conversion ends, however it ends.
class TRestoreType {
  public:
    explicit TRestoreType(TConvertType& type) : FType(type), FSaved(type) {}
    ~TRestoreType() { FType = FSaved; }
    TRestoreType(const TRestoreType&) = delete;
    TRestoreType& operator=(const TRestoreType&) = delete;

  private:
    TConvertType& FType;
    TConvertType FSaved;
};
}  // namespace

// Sized at once, so that growing leaves no partial copy of the text (which
// may be a key or a clear text) in released memory; callers wipe the result.
UnicodeString TConvert::AppendPadding(const UnicodeString& text) const {
    const TCodec* codec = CodecOf(FType);
    size_t size = text.size();
    if (codec != nullptr && codec->groupChars != 0) {
        size += (codec->groupChars - size % codec->groupChars) % codec->groupChars;
    }
    UnicodeString padded;
    padded.reserve(size);
    padded = text;
    padded.resize(size, kPadChar);
    return padded;
}

int32_t TConvert::OutputFormatLength(int32_t charlen) const {
    CheckCount(charlen);
    const int64_t n = charlen;
    switch (FType) {
        case TConvertType::base64:
        case TConvertType::base64url:
            return ToLength(4 * (n / 3) + 1 + (n % 3 != 0 ? 4 : 0));
        case TConvertType::hexa:
            return ToLength(2 * n + 1);
        case TConvertType::base32:
            return ToLength(8 * (n / 5) + 1 + (n % 5 != 0 ? 8 : 0));
        default:
            return ToLength(n + 1);
    }
}

int32_t TConvert::CharLength(const UnicodeString& charstring) const {
    UnicodeString s = AppendPadding(charstring);
    const TWipeOnExit wipe(s);
    const int64_t length = static_cast<int64_t>(s.size());
    if (length == 0)
        return 0;
    // Whether the character at a 1-based position is "=".
    const auto padAt = [&s](int64_t position) { return s[position - 1] == kPadChar; };
    switch (FType) {
        case TConvertType::hexa:
            return ToLength((length + 1) / 2);
        case TConvertType::base32: {
            // The decoder's tests; the third last character is never examined.
            const int64_t whole = 5 * (length / 8);
            if (!padAt(length))
                return ToLength(whole);
            if (!padAt(length - 1))
                return ToLength(whole - 1);
            if (!padAt(length - 3))
                return ToLength(whole - 2);
            if (!padAt(length - 4))
                return ToLength(whole - 3);
            return ToLength(whole - 4);
        }
        case TConvertType::base64:
        case TConvertType::base64url: {
            const int64_t whole = 3 * (length / 4);
            if (!padAt(length))
                return ToLength(whole);
            if (!padAt(length - 1))
                return ToLength(whole - 1);
            return ToLength(whole - 2);
        }
        default:
            return ToLength(length);
    }
}

int32_t TConvert::DecodedLength(const UnicodeString& str) const {
    // raw (and a format outside TConvertType) decodes every character.
    if (CodecOf(FType) == nullptr)
        return CharLength(str);
    UnicodeString padded = AppendPadding(str);
    const TWipeOnExit wipePadded(padded);
    // The characters the decoder reads, as the bytes it sees them as: hexa
    // reads digits, the others every non-blank; a 0 byte ends its text.
    UnicodeString read;
    read.reserve(padded.size());
    const TWipeOnExit wipeRead(read);
    for (char16_t c : padded) {
        const uint8_t b = LowByte(c);
        if (b == 0)
            break;
        const bool isRead = FType == TConvertType::hexa ? HexDigitValue(b) >= 0 : !IsBlank(b);
        if (isRead)
            read += static_cast<char16_t>(b);
    }
    // A text the decoder accepted is whole groups, so the "=" tests of
    // CharLength are the decoder's own.
    return CharLength(read);
}

UnicodeString TConvert::CharToFormat(const uint8_t* charstring, int32_t charlen) const {
    if (FType == TConvertType::raw) {
        // Made at its full size at once: no partly grown copy of the bytes
        // is released unwiped.
        if (charlen <= 0)
            return UnicodeString();
        return UnicodeString(charstring, charstring + charlen);
    }
    const TCodec* codec = CodecOf(FType);
    if (codec == nullptr)
        RaiseBadType(FType);
    const int32_t size = OutputFormatLength(charlen);
    // size - 1 characters and the allocation's own terminating byte.
    TPlainBuffer text = TPlainBuffer::Allocate(static_cast<size_t>(size) - 1);
    const TWipeOnExit wipe(text);
    RaiseOnFailure(codec->encode(charstring, static_cast<uint32_t>(charlen),
                                 reinterpret_cast<char*>(text.Data())));
    // The codecs write ASCII, which is the same in the ANSI code page.
    return UnicodeString(text.Data(), text.Data() + size - 1);
}

TPlainBuffer TConvert::FormatToChar(const UnicodeString& str) const {
    if (FType == TConvertType::raw) {
        TPlainBuffer bytes = TPlainBuffer::Allocate(str.size());
        for (size_t j = 0; j < str.size(); ++j) bytes.Data()[j] = LowByte(str[j]);
        return bytes;
    }
    const TCodec* codec = CodecOf(FType);
    if (codec == nullptr)
        RaiseBadType(FType);
    UnicodeString s = AppendPadding(str);
    const TWipeOnExit wipePadded(s);
    TPlainBuffer text = TPlainBuffer::Allocate(s.size());
    const TWipeOnExit wipe(text);
    for (size_t j = 0; j < s.size(); ++j) text.Data()[j] = LowByte(s[j]);
    // CharLength is never below what the decoder writes.
    const int32_t n = CharLength(s);
    TPlainBuffer bytes = TPlainBuffer::Allocate(static_cast<size_t>(n));
    std::memset(bytes.Data(), 0, static_cast<size_t>(n) + 1);
    RaiseOnFailure(codec->decode(reinterpret_cast<const char*>(text.Data()), bytes.Data()));
    return bytes;
}

UnicodeString TConvert::StringToFormat(const UnicodeString& charstring) const {
    TBytes bytes = StringToByteArray(charstring);
    const TWipeOnExit wipe(bytes);
    return CharToFormat(bytes.data(), CheckedLength(bytes.size()));
}

UnicodeString TConvert::FormatToString(const UnicodeString& str) {
    UnicodeString hexa;
    switch (FType) {
        case TConvertType::raw:
            return str;
        case TConvertType::hexa:
            hexa = str;
            break;
        case TConvertType::base64:
            hexa = Base64ToHexa(str);
            break;
        case TConvertType::base64url:
            hexa = Base64urlToHexa(str);
            break;
        case TConvertType::base32:
            hexa = Base32ToHexa(str);
            break;
        default:
            break;  // a format outside TConvertType gives the empty string
    }
    // The decoded bytes' hexa text is wiped, and the result is reserved at its
    // full size, so that no copy of the bytes is released unwiped.
    const TWipeOnExit wipeHexa(hexa);
    UnicodeString result;
    result.reserve(hexa.size() / 2);
    for (size_t i = 0; i + 1 < hexa.size(); i += 2) result += HexPairValue(hexa[i], hexa[i + 1]);
    return result;
}

UnicodeString TConvert::UnicodeStringToFormat(const UnicodeString& str) const {
    TPlainBuffer bytes = UnicodeToPAnsiChar(str);
    const TWipeOnExit wipe(bytes);
    return CharToFormat(bytes.Data(), PAnsiCharFromUnicodeLength(str));
}

UnicodeString TConvert::FormatToUnicodeString(const UnicodeString& str) {
    return StringToUnicode(FormatToString(str));
}

UnicodeString TConvert::RandomString(int32_t len) const {
    CheckCount(len);
    TPlainBuffer bytes = TPlainBuffer::Allocate(static_cast<size_t>(len));
    const TWipeOnExit wipe(bytes);
    RaiseOnFailure(RandomBytes(static_cast<uint32_t>(len), bytes.Data()));
    return CharToFormat(bytes.Data(), len);
}

// ---- Format conversions -----------------------------------------------------

UnicodeString TConvert::ConvertFormat(const UnicodeString& text, TConvertType source,
                                      TConvertType target) {
    const TRestoreType restore(FType);
    FType = source;
    UnicodeString padded = AppendPadding(text);
    const TWipeOnExit wipePadded(padded);
    TPlainBuffer bytes = FormatToChar(padded);
    const TWipeOnExit wipe(bytes);
    // Only the decoded bytes: CharLength also counts blanks and, in hexa,
    // non-digits, whose zero bytes would otherwise be encoded as data.
    const int32_t n = DecodedLength(padded);
    FType = target;
    return CharToFormat(bytes.Data(), n);
}

UnicodeString TConvert::Base64ToHexa(const UnicodeString& base64String) {
    return ConvertFormat(base64String, TConvertType::base64, TConvertType::hexa);
}

UnicodeString TConvert::Base64urlToHexa(const UnicodeString& inString) {
    return ConvertFormat(inString, TConvertType::base64url, TConvertType::hexa);
}

UnicodeString TConvert::Base64urlToBase64(const UnicodeString& inString) {
    return ConvertFormat(inString, TConvertType::base64url, TConvertType::base64);
}

UnicodeString TConvert::HexaToBase64(const UnicodeString& hexaString) {
    return ConvertFormat(hexaString, TConvertType::hexa, TConvertType::base64);
}

UnicodeString TConvert::HexaToBase64url(const UnicodeString& inString) {
    return ConvertFormat(inString, TConvertType::hexa, TConvertType::base64url);
}

UnicodeString TConvert::Base64ToBase64url(const UnicodeString& inString) {
    return ConvertFormat(inString, TConvertType::base64, TConvertType::base64url);
}

UnicodeString TConvert::Base32ToHexa(const UnicodeString& base32String) {
    return ConvertFormat(base32String, TConvertType::base32, TConvertType::hexa);
}

UnicodeString TConvert::HexaToBase32(const UnicodeString& hexaString) {
    return ConvertFormat(hexaString, TConvertType::hexa, TConvertType::base32);
}

UnicodeString TConvert::Base32ToBase64url(const UnicodeString& inString) {
    return ConvertFormat(inString, TConvertType::base32, TConvertType::base64url);
}

UnicodeString TConvert::Base64urlToBase32(const UnicodeString& inString) {
    return ConvertFormat(inString, TConvertType::base64url, TConvertType::base32);
}

UnicodeString TConvert::Base32ToBase64(const UnicodeString& inString) {
    return ConvertFormat(inString, TConvertType::base32, TConvertType::base64);
}

UnicodeString TConvert::Base64ToBase32(const UnicodeString& inString) {
    return ConvertFormat(inString, TConvertType::base64, TConvertType::base32);
}

// ---- Key byte order ---------------------------------------------------------

UnicodeString TConvert::KeyRSAOpenSSLToKeyTRSAEncSign(const UnicodeString& strKey) {
    switch (FType) {
        case TConvertType::hexa:
            // Pairs are swapped undecoded; an odd length leaves a half byte.
            if (strKey.size() % 2 != 0)
                throw Exception::CreateFmt<EKelvane>(
                    u"Bad hexa key: %d characters, an even number is needed to reverse its "
                    u"bytes",
                    {static_cast<int64_t>(strKey.size())});
            return ReversePairs(strKey);
        case TConvertType::base64:
            return ReverseThroughHexa(*this, &TConvert::Base64ToHexa, &TConvert::HexaToBase64,
                                      strKey);
        case TConvertType::base64url:
            return ReverseThroughHexa(*this, &TConvert::Base64urlToHexa, &TConvert::HexaToBase64url,
                                      strKey);
        case TConvertType::base32:
            return ReverseThroughHexa(*this, &TConvert::Base32ToHexa, &TConvert::HexaToBase32,
                                      strKey);
        case TConvertType::raw: {
            // One byte per character, each character taken as its low byte.
            // Sized at once: growing would release partial copies of the key.
            UnicodeString reversed;
            reversed.reserve(strKey.size());
            for (auto c = strKey.rbegin(); c != strKey.rend(); ++c) reversed += LowByte(*c);
            return reversed;
        }
        default:
            RaiseBadType(FType);
    }
}

UnicodeString TConvert::KeyTRSAEncSignToKeyRSAOpenSSL(const UnicodeString& strKey) {
    return KeyRSAOpenSSLToKeyTRSAEncSign(strKey);
}

// ---- Base58 -----------------------------------------------------------------

UnicodeString TConvert::Base58Encode(uint64_t value) const {
    UnicodeString text;
    while (value >= kBase58Radix) {
        text.insert(text.begin(), kBase58Alphabet[value % kBase58Radix]);
        value /= kBase58Radix;
    }
    text.insert(text.begin(), kBase58Alphabet[value]);
    return text;
}

uint64_t TConvert::Base58Decode(const UnicodeString& encoded) const {
    const std::u16string_view alphabet(kBase58Alphabet);
    uint64_t value = 0;
    uint64_t placeValue = 1;
    // Unsigned arithmetic: a value beyond 64 bits is taken modulo 2^64.
    for (size_t i = encoded.size(); i > 0; --i) {
        const size_t digit = alphabet.find(encoded[i - 1]);
        if (digit == std::u16string_view::npos)
            throw Exception::CreateFmt<EKelvane>(
                u"Bad base58 text: the character '%s' at position %d is not a base58 digit",
                {UnicodeString(1, encoded[i - 1]), static_cast<int64_t>(i)});
        value += digit * placeValue;
        placeValue *= kBase58Radix;
    }
    return value;
}
