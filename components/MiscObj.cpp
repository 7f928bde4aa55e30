// EKelvane and the byte-string operations of TConvert.
#include "components/MiscObj.h"

#include <climits>
#include <cstring>
#include <string_view>
#include <utility>

#include "engine/errors.h"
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
    // The ANSI form has one byte per code unit, so index i is character i's.
    TBytes ansi;
    for (size_t i = 0; i < str.size(); ++i) {
        if (str[i] < kFirstNonAnsiChar) {
            bytes[i] = static_cast<uint8_t>(str[i]);
            continue;
        }
        if (ansi.empty())
            ansi = TEncoding::ANSI().GetBytes(str);
        bytes[i] = ansi[i];
    }
    return bytes;
}

TPlainBuffer TConvert::StringToPAnsiChar(const UnicodeString& str) const {
    const TBytes bytes = StringToByteArray(str);
    return TPlainBuffer::CopyOf(bytes.data(), bytes.size());
}

TPlainBuffer TConvert::UnicodeToPAnsiChar(const UnicodeString& str) const {
    const TBytes bytes = TEncoding::UTF8().GetBytes(str);
    return TPlainBuffer::CopyOf(bytes.data(), bytes.size());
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
    return TEncoding::UTF8().GetString(StringToByteArray(str));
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
