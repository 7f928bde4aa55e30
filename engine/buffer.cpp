// Buffer encryption: one call encrypts or decrypts a whole buffer in the
// engine buffer layout (optional IV in front, ciphertext, optional PKCS#7 block).
#include "engine/buffer.h"

#include <cstddef>
#include <cstring>

#include "engine/internal.h"
#include "engine/random.h"

using namespace talvor::engine;

namespace {

// Upper bound for any length reported through the 32-bit outLen.
constexpr uint64_t kMaxLength32 = 0xFFFFFFFFu;

// Output size of an encryption, computed in 64 bits so a len near 2^32 cannot wrap. With padding a
// whole-block length still gains a block: len 20 gives (1 + 1) * 16 = 32 and len 32 gives 48, plus
// 16 for a drawn IV.
uint64_t EncryptedLength(uint32_t len, bool pkcs7, bool ivWritten) {
    uint64_t body = pkcs7 ? (static_cast<uint64_t>(len / kBlockBytes) + 1) * kBlockBytes : len;
    return body + (ivWritten ? kBlockBytes : 0);
}

}  // namespace

// Tests the length, then the pointers. It starts the chain and writes any drawn IV before the key
// size is checked. It then expands the key into a schedule wiped on return and encrypts the whole
// blocks, followed by the padded last block.
extern "C" ErrorCode AESEncryptBuffer(const uint8_t* msg, uint32_t len, uint8_t* out,
                                      uint32_t* outLen, const uint8_t* key, int32_t keyBits,
                                      uint8_t ivRandom, const uint8_t* iv, uint8_t pkcs7,
                                      AESMode mode) {
    const bool pad = pkcs7 != 0;
    if (!pad && len % kBlockBytes != 0)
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
    // Any failure here returns before out is touched.
    ErrorCode rc = StartChain(mode, drawIv, iv, chain);
    if (rc != kErrSuccess)
        return rc;
    if (drawIv)
        std::memcpy(out, chain, kBlockBytes);

    const int32_t Nk = NkFromKeyBits(keyBits);
    if (Nk == 0)
        return kErrKeySize;
    if (outLen == nullptr)
        return kErrNullPointer;
    WipedKeySchedule schedule;
    AESKeyExpansion(key, schedule.w, static_cast<uint32_t>(Nk));

    // Ciphertext begins after the IV slot when an IV was drawn.
    uint8_t* dst = out + (drawIv ? kBlockBytes : 0);
    // With PKCS#7 the trailing partial (or empty) block goes through the pad step.
    const uint32_t whole = pad ? len - len % kBlockBytes : len;
    // For len 20 with padding, whole is 16: one block goes here and the other 4 bytes go to the
    // pad step.
    rc = AESEncryptBlocks(msg, whole, dst, schedule.w, Nk, chain, mode);
    if (rc != kErrSuccess)
        return rc;
    if (pad) {
        // The 0 to 15 leftover bytes become one final 16-byte block at dst + whole.
        rc = EncryptPaddedBlock(msg + whole, len - whole, dst + whole, schedule.w, Nk, chain, mode);
        if (rc != kErrSuccess)
            return rc;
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
    // size_t may be wider than the 32-bit len that AESEncryptBuffer takes.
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
    // CTR alone may end on a partial block.
    if (mode != kModeCTR && len % kBlockBytes != 0)
        return kErrCipherLength;
    if (in == nullptr || out == nullptr || key == nullptr)
        return kErrNullPointer;

    AESBlock chain{};
    uint32_t start = 0;
    // The first 16 bytes are the chain, and decryption starts after them.
    if (mode != kModeECB && ivInText != 0) {
        if (len < kBlockBytes)
            return kErrIvInInput;
        std::memcpy(chain, in, kBlockBytes);
        start = kBlockBytes;
    } else {
        // Without an IV in the text, the chain comes from iv; ECB goes this way whatever ivInText
        // says.
        const ErrorCode rc = StartChain(mode, false, iv, chain);
        if (rc != kErrSuccess)
            return rc;
    }
    const uint8_t* data = in + start;
    const uint32_t dataLen = len - start;
    // Padded ciphertext is always whole blocks; a CTR text cut short is not
    // one, and its last byte is no pad value.
    if (pad && dataLen % kBlockBytes != 0)
        return kErrCipherLength;

    const int32_t Nk = NkFromKeyBits(keyBits);
    if (Nk == 0)
        return kErrKeySize;
    // outLen is only stored on the padded path with data, so only then is it required.
    if (pad && dataLen > 0 && outLen == nullptr)
        return kErrNullPointer;
    WipedKeySchedule schedule;
    AESKeyExpansion(key, schedule.w, static_cast<uint32_t>(Nk));

    if (!pad) {
        // In CTR, dataLen 37 gives whole 32 and a tail of 5 bytes.
        const uint32_t whole = dataLen - dataLen % kBlockBytes;
        ErrorCode rc = AESDecryptBlocks(data, whole, out, schedule.w, Nk, chain, mode);
        if (rc != kErrSuccess)
            return rc;
        const uint32_t tail = dataLen - whole;  // only CTR gets here with a tail
        if (tail != 0) {
            // The tail is decrypted as a full block into a local buffer, and only tail bytes reach
            // out, so out is never written past len.
            AESBlock clear{};
            rc = DecryptLastBlock(data + whole, tail, clear, schedule.w, Nk, chain, mode);
            if (rc != kErrSuccess)
                return rc;
            std::memcpy(out + whole, clear, tail);
        }
        return kErrSuccess;
    }

    // Padding with an empty data part writes nothing and stores nothing.
    if (dataLen == 0)
        return kErrSuccess;
    // All blocks but the last go straight to out. The last is decrypted into clear, so its pad can
    // be stripped before copying.
    const uint32_t whole = dataLen - kBlockBytes;
    ErrorCode rc = AESDecryptBlocks(data, whole, out, schedule.w, Nk, chain, mode);
    if (rc != kErrSuccess)
        return rc;
    AESBlock clear{};
    rc = DecryptLastBlock(data + whole, kBlockBytes, clear, schedule.w, Nk, chain, mode);
    if (rc != kErrSuccess)
        return rc;
    // Only the last byte is examined: 0 keeps the block, 1..16 strip that many.
    const uint32_t padValue = clear[kBlockBytes - 1];
    if (padValue > kBlockBytes)
        return kErrPadding;
    // With dataLen 48 and a last byte of 4, this copies 12 bytes and stores 32 + 16 - 4 = 44.
    std::memcpy(out + whole, clear, kBlockBytes - padValue);
    *outLen = whole + kBlockBytes - padValue;
    return kErrSuccess;
}

extern "C" ErrorCode AESDecryptBufferNoLen(const uint8_t* in, uint32_t len, uint8_t* out,
                                           const uint8_t* key, int32_t keyBits, uint8_t ivInText,
                                           const uint8_t* iv, uint8_t pkcs7, AESMode mode) {
    // Receives the padded length so AESDecryptBuffer always has a target, then is discarded.
    uint32_t dropped = 0;
    return AESDecryptBuffer(in, len, out, &dropped, key, keyBits, ivInText, iv, pkcs7, mode);
}
