// TAESEncryption string operations: a text message encrypted with the
// engine's buffer functions into the engine's buffer layout, written as text
// in outputFormat, and such a text decrypted back into the message. Key
// bytes and clear text do not outlive an operation in released memory.
#include <cstring>
#include <limits>

#include "components/AESObj.h"
#include "components/Wipe.h"
#include "engine/alloc.h"
#include "engine/buffer.h"
#include "engine/errors.h"
#include "runtime/Exception.h"
#include "runtime/Memory.h"

namespace {

constexpr uint32_t kBlockSize = 16;
constexpr uint32_t kIVSize = kBlockSize;

uint8_t Flag(bool value) {
    return value ? 1 : 0;
}

}  // namespace

UnicodeString TAESEncryption::Encrypt(const UnicodeString& s) {
    CheckKeyAndIV();
    TConvert convert(FOutputFormat);

    int32_t n = 0;
    TPlainBuffer message = convert.StringToBuffer(s, FUni, n);
    const TWipeOnExit wipeMessage(message);

    // The size AESEncryptBuffer reports: whole blocks of the message, one
    // more for the padding, one more for a drawn IV. Without padding a
    // message that is not whole blocks is refused by the engine (-211)
    // before anything is written.
    const uint32_t length = static_cast<uint32_t>(n);
    uint64_t size = static_cast<uint64_t>(length / kBlockSize) * kBlockSize;
    if (FPaddingMode == TPaddingMode::PKCS7)
        size += kBlockSize;
    if (IVInInput())
        size += kIVSize;
    TPlainBuffer cipher = TPlainBuffer::Allocate(size);

    TPlainBuffer key = convert.StringToBufferA(FKey, TUnicode::noUni);
    const TWipeOnExit wipeKey(key);
    const TPlainBuffer iv = convert.StringToBufferA(FIV, TUnicode::noUni);

    uint32_t cipherLength = 0;
    const ErrorCode code =
        AESEncryptBuffer(message.Data(), length, cipher.Data(), &cipherLength, key.Data(),
                         FKeyLengthNum, Flag(FIVMode == TIVMode::rand), iv.Data(),
                         Flag(FPaddingMode == TPaddingMode::PKCS7), static_cast<AESMode>(FType));
    if (code != kErrSuccess)
        throw EKelvane(code);
    if (cipherLength > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        throw ERangeError();
    return convert.CharToFormat(cipher.Data(), static_cast<int32_t>(cipherLength));
}

int32_t TAESEncryption::Decrypt(const UnicodeString& s, UnicodeString& o) {
    CheckKeyAndIV();
    TConvert convert(FOutputFormat);

    TPlainBuffer cipher = convert.FormatToChar(s);
    // The bytes s decodes to: CharLength would also count blanks and, in
    // hexa, separators, whose zero bytes are no ciphertext.
    const int32_t n = convert.DecodedLength(s);
    const uint32_t length = static_cast<uint32_t>(n);

    // Zeroed: the engine writes no more than the clear text into it.
    TPlainBuffer clear = TPlainBuffer::Allocate(length);
    std::memset(clear.Data(), 0, clear.Size() + 1);
    const TWipeOnExit wipeClear(clear);

    TPlainBuffer key = convert.StringToBufferA(FKey, TUnicode::noUni);
    const TWipeOnExit wipeKey(key);
    const TPlainBuffer iv = convert.StringToBufferA(FIV, TUnicode::noUni);

    // With padding the engine stores the clear-text length; without it the
    // length is the ciphertext's, less an IV read from it. A ciphertext too
    // short to hold that IV is refused by the engine (-212).
    const bool pkcs7 = FPaddingMode == TPaddingMode::PKCS7;
    uint32_t clearLength = 0;
    if (!pkcs7)
        clearLength = IVInInput() ? (length >= kIVSize ? length - kIVSize : 0) : length;

    const ErrorCode code = AESDecryptBuffer(
        cipher.Data(), length, clear.Data(), &clearLength, key.Data(), FKeyLengthNum,
        Flag(FIVMode == TIVMode::rand), iv.Data(), Flag(pkcs7), static_cast<AESMode>(FType));
    // A failure hands out no clear text: no partly decrypted blocks and no
    // zeros standing in for blocks never decrypted.
    if (code != kErrSuccess)
        clearLength = 0;

    // The clear-text bytes as one character per byte, then, with yesUni,
    // read as UTF-8 (ill-formed bytes raise EEncodingError and leave o as it
    // was). Each text on the way, in every outputFormat, is wiped when it
    // goes, also inside the conversions and a failed UTF-8 read; o receives
    // a copy, so no clear text is left in a moved-from string either.
    UnicodeString formatted = convert.CharToFormat(clear.Data(), static_cast<int32_t>(clearLength));
    const TWipeOnExit wipeFormatted(formatted);
    UnicodeString text = convert.FormatToString(formatted);
    const TWipeOnExit wipeText(text);
    if (FUni == TUnicode::yesUni) {
        UnicodeString unicode = convert.StringToUnicode(text);
        const TWipeOnExit wipeUnicode(unicode);
        o = unicode;
    } else {
        o = text;
    }
    return code;
}

UnicodeString TAESEncryption::Decrypt(const UnicodeString& s) {
    UnicodeString o;
    const int32_t code = Decrypt(s, o);
    if (code != kErrSuccess)
        throw EKelvane(code);
    return o;
}
