// Buffer encryption: one call encrypts or decrypts a whole buffer in the
// engine buffer layout (optional IV in front, ciphertext, optional PKCS#7 block).
#include "engine/buffer.h"

#include <cstddef>
#include <cstring>

#include "engine/internal.h"
#include "engine/random.h"

using talvor::engine::NkFromKeyBits;
using talvor::engine::WipedKeySchedule;

namespace {

constexpr uint32_t kBlockSize = 16;
constexpr uint64_t kMaxLength32 = 0xFFFFFFFFu;

uint64_t EncryptedLength(uint32_t len, bool pkcs7, bool ivWritten) {
    uint64_t body = pkcs7 ? (static_cast<uint64_t>(len / kBlockSize) + 1) * kBlockSize : len;
    return body + (ivWritten ? kBlockSize : 0);
}

}  // namespace

extern "C" ErrorCode AESEncryptBuffer(const uint8_t* msg, uint32_t len, uint8_t* out,
                                      uint32_t* outLen, const uint8_t* key, int32_t keyBits,
                                      uint8_t ivRandom, const uint8_t* iv, uint8_t pkcs7,
                                      AESMode mode) {
    const bool pad = pkcs7 != 0;
    if (!pad && len % kBlockSize != 0)
        return kErrClearLength;
    // ECB takes no IV whatever ivRandom says.
    const bool drawIv = mode != kModeECB && ivRandom != 0;
    const uint64_t total = EncryptedLength(len, pad, drawIv);
    // A length that outLen cannot hold would be stored wrongly.
    if (total > kMaxLength32)
        return kErrClearLength;
    if (msg == nullptr || out == nullptr || key == nullptr)
        return kErrNullPointer;

    AESBlock chain{};
    if (drawIv) {
        ErrorCode rc = RandomBytesAlt(kBlockSize, chain);
        if (rc != kErrSuccess)
            return rc;
        std::memcpy(out, chain, kBlockSize);
    } else if (mode != kModeECB) {
        if (iv == nullptr)
            return kErrNullPointer;
        std::memcpy(chain, iv, kBlockSize);
    }

    const int32_t Nk = NkFromKeyBits(keyBits);
    if (Nk == 0)
        return kErrKeySize;
    if (outLen == nullptr)
        return kErrNullPointer;
    WipedKeySchedule schedule;
    AESKeyExpansion(key, schedule.w, static_cast<uint32_t>(Nk));

    uint8_t* dst = out + (drawIv ? kBlockSize : 0);
    // With PKCS#7 the trailing partial (or empty) block goes through the pad step.
    const uint32_t whole = pad ? len - len % kBlockSize : len;
    ErrorCode rc = AESEncryptBlocks(msg, whole, dst, schedule.w, Nk, chain, mode);
    if (rc != kErrSuccess)
        return rc;
    if (pad) {
        AESBlock last{};
        AESBlock sealed{};
        const uint32_t tail = len - whole;
        std::memcpy(last, msg + whole, tail);
        PKCS7PadBlock(last, tail);
        rc = AESEncryptBlockMode(last, sealed, schedule.w, Nk, chain, mode);
        if (rc != kErrSuccess)
            return rc;
        std::memcpy(dst + whole, sealed, kBlockSize);
    }
    *outLen = static_cast<uint32_t>(total);
    return kErrSuccess;
}

extern "C" ErrorCode AESEncryptString(const char* str, uint8_t* out, uint32_t* outLen,
                                      const uint8_t* key, int32_t keyBits, uint8_t ivRandom,
                                      const uint8_t* iv, uint8_t pkcs7, AESMode mode) {
    if (str == nullptr)
        return kErrNullPointer;
    const size_t len = std::strlen(str);
    if (len > kMaxLength32)
        return kErrClearLength;
    return AESEncryptBuffer(reinterpret_cast<const uint8_t*>(str), static_cast<uint32_t>(len), out,
                            outLen, key, keyBits, ivRandom, iv, pkcs7, mode);
}

extern "C" ErrorCode AESDecryptBuffer(const uint8_t* in, uint32_t len, uint8_t* out,
                                      uint32_t* outLen, const uint8_t* key, int32_t keyBits,
                                      uint8_t ivInText, const uint8_t* iv, uint8_t pkcs7,
                                      AESMode mode) {
    const bool pad = pkcs7 != 0;
    if (mode != kModeCTR && len % kBlockSize != 0)
        return kErrCipherLength;
    if (in == nullptr || out == nullptr || key == nullptr)
        return kErrNullPointer;

    AESBlock chain{};
    uint32_t start = 0;
    if (mode != kModeECB && ivInText != 0) {
        if (len < kBlockSize)
            return kErrIvInInput;
        std::memcpy(chain, in, kBlockSize);
        start = kBlockSize;
    } else if (mode != kModeECB) {
        if (iv == nullptr)
            return kErrNullPointer;
        std::memcpy(chain, iv, kBlockSize);
    }
    const uint8_t* data = in + start;
    const uint32_t dataLen = len - start;
    // Padded ciphertext is always whole blocks; a CTR text cut short is not
    // one, and its last byte is no pad value.
    if (pad && dataLen % kBlockSize != 0)
        return kErrCipherLength;

    const int32_t Nk = NkFromKeyBits(keyBits);
    if (Nk == 0)
        return kErrKeySize;
    if (pad && dataLen > 0 && outLen == nullptr)
        return kErrNullPointer;
    WipedKeySchedule schedule;
    AESKeyExpansion(key, schedule.w, static_cast<uint32_t>(Nk));

    if (!pad) {
        const uint32_t whole = dataLen - dataLen % kBlockSize;
        ErrorCode rc = AESDecryptBlocks(data, whole, out, schedule.w, Nk, chain, mode);
        if (rc != kErrSuccess)
            return rc;
        const uint32_t tail = dataLen - whole;  // only CTR gets here with a tail
        if (tail != 0) {
            AESBlock last{};
            AESBlock clear{};
            std::memcpy(last, data + whole, tail);
            rc = AESDecryptBlockMode(last, clear, schedule.w, Nk, chain, mode);
            if (rc != kErrSuccess)
                return rc;
            std::memcpy(out + whole, clear, tail);
        }
        return kErrSuccess;
    }

    if (dataLen == 0)
        return kErrSuccess;
    const uint32_t whole = dataLen - kBlockSize;
    ErrorCode rc = AESDecryptBlocks(data, whole, out, schedule.w, Nk, chain, mode);
    if (rc != kErrSuccess)
        return rc;
    AESBlock last{};
    AESBlock clear{};
    std::memcpy(last, data + whole, kBlockSize);
    rc = AESDecryptBlockMode(last, clear, schedule.w, Nk, chain, mode);
    if (rc != kErrSuccess)
        return rc;
    // Only the last byte is examined: 0 keeps the block, 1..16 strip that many.
    const uint32_t padValue = clear[kBlockSize - 1];
    if (padValue > kBlockSize)
        return kErrPadding;
    std::memcpy(out + whole, clear, kBlockSize - padValue);
    *outLen = whole + kBlockSize - padValue;
    return kErrSuccess;
}

extern "C" ErrorCode AESDecryptBufferNoLen(const uint8_t* in, uint32_t len, uint8_t* out,
                                           const uint8_t* key, int32_t keyBits, uint8_t ivInText,
                                           const uint8_t* iv, uint8_t pkcs7, AESMode mode) {
    uint32_t dropped = 0;
    return AESDecryptBuffer(in, len, out, &dropped, key, keyBits, ivInText, iv, pkcs7, mode);
}
