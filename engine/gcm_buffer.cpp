// AES-GCM of strings and buffers. The eight entry points differ only in where
// data, AAD length and IV come from and where the output starts; they share
// one body that runs a single pass over the text, one block at a time.
#include "engine/gcm_buffer.h"

#include <cstring>

#include "engine/aes.h"
#include "engine/ghash.h"
#include "engine/internal.h"
#include "engine/modes.h"
#include "engine/random.h"

namespace {

using namespace talvor::engine;

enum class Direction { kEncrypt, kDecrypt };

// One call's whole description, filled by an entry point and adjusted by the Run helpers before
// RunGcm reads it; Nk starts at 0 and is set from keyBits, and in, out, length and iv are moved
// for random and stored IVs.
struct GcmRequest {
    Direction direction;
    const uint8_t* key;
    int32_t Nk;
    const uint8_t* aad;
    uint64_t aadBits;  // hashes aadBits / 8 bytes; the length block takes it whole
    const uint8_t* iv;
    uint32_t ivBits;  // 96 gives J0 directly; any other through GHASH
    const uint8_t* in;
    uint64_t length;
    uint8_t* out;
    uint8_t* ivOut;        // where a random IV goes in front of the ciphertext, or null
    uint8_t* tagOut;       // encryption
    const uint8_t* tagIn;  // decryption
    // Only tagBits / 8 bytes are written or compared, so 100 acts as 96.
    uint32_t tagBits;
};

// The last 1 to 15 bytes: the leading bytes of the next keystream block, and
// the ciphertext zero-padded into GHASH.
void FinishPartialBlock(const GcmRequest& r, const uint8_t* w, const uint8_t* H, uint8_t* X,
                        uint8_t* counter, uint64_t offset, uint32_t count) {
    // Zeroed so the bytes past count stay zero in both blocks: GHASH then sees the text
    // zero-padded, and only count bytes of output are copied out.
    AESBlock input = {0};
    AESBlock output = {0};
    AESBlock keystream;
    // The input is copied before out is written, which lets out equal in.
    std::memcpy(input, r.in + offset, count);
    // The counter carries on from the whole-block pass, so this block takes the value after the
    // last one used.
    GCMIncrement32(counter);
    AESCipher(counter, keystream, w, r.Nk);
    for (uint32_t i = 0; i < count; ++i) output[i] = keystream[i] ^ input[i];
    // GHASH always takes the ciphertext: the output when encrypting, the input when decrypting.
    GHASHUpdate(H, r.direction == Direction::kEncrypt ? output : input, X);
    std::memcpy(r.out + offset, output, count);
}

// Key setup, AAD, J0, the data pass and the tag, after the entry point's checks.
ErrorCode RunGcm(const GcmRequest& r) {
    // Tested before key expansion; the limit is (2^32 - 2) blocks of 16 bytes.
    if (r.length > kGcmMaxTextBytes)
        return kErrGcmTooLong;

    WipedKeySchedule schedule;
    AESKeyExpansion(r.key, schedule.w, static_cast<uint32_t>(r.Nk));
    const uint8_t* w = schedule.w;
    AESBlock zero = {0};
    AESBlock H;
    // H is the encryption of the all-zero block under the key; every GHASH step below multiplies
    // by it.
    AESCipher(zero, H, w, r.Nk);

    AESBlock X = {0};
    // The AAD is hashed first into X, which then accumulates the ciphertext blocks and finally the
    // length block.
    GHASHAdditionalData(H, r.aad, X, r.aadBits);

    AESBlock J0 = {0};
    // A 96-bit IV gives J0 as IV followed by 00 00 00 01; any other length, such as 64 or 128
    // bits, is run through GHASH with H.
    if (r.ivBits == kGcmIvBits) {
        PreCounterFromIv96(r.iv, J0);
    } else {
        GCMPreCounterBlock(H, r.iv, r.ivBits, J0);
    }
    // Only the random-IV path sets ivOut, putting its 12 bytes at the front of the caller's
    // output, ahead of the ciphertext.
    if (r.ivOut != nullptr)
        std::memcpy(r.ivOut, r.iv, kGcmIvBytes);
    // The counter starts at J0 and advances per block; J0 itself is kept for the tag.
    AESBlock counter;
    std::memcpy(counter, J0, kBlockBytes);

    // For a 37-byte text whole is 32: two full blocks in the loop, then 5 bytes in
    // FinishPartialBlock.
    const uint64_t whole = r.length - r.length % kBlockBytes;
    for (uint64_t pos = 0; pos < whole; pos += kBlockBytes) {
        AESBlock input;
        AESBlock output;
        // Each block is copied in first, so an in-place call (out == in) still reads the text
        // before overwriting it.
        std::memcpy(input, r.in + pos, kBlockBytes);
        if (r.direction == Direction::kEncrypt) {
            AESGCMEncryptBlock(counter, output, w, r.Nk, input, H, X);
        } else {
            AESGCMDecryptBlock(counter, output, w, r.Nk, input, H, X);
        }
        std::memcpy(r.out + pos, output, kBlockBytes);
    }
    if (whole < r.length) {
        FinishPartialBlock(r, w, H, X, counter, whole, static_cast<uint32_t>(r.length - whole));
    }

    // T = E_K(J0) xor ((X xor length block) * H).
    AESBlock tag;
    AESBlock lengths;
    AESCipher(J0, tag, w, r.Nk);
    // Lengths in bits: the AAD's aadBits as given and 8 times the text length, so 37 bytes gives
    // 296.
    GCMLengthBlock(r.aadBits, 8 * r.length, lengths);
    GHASHUpdate(H, lengths, X);
    XorBlock(tag, X, tag);
    // Encryption writes the first tagBits / 8 bytes of T, 12 for tagBits 96.
    if (r.direction == Direction::kEncrypt) {
        std::memcpy(r.tagOut, tag, r.tagBits / 8);
        return kErrSuccess;
    }
    // Decryption has already written the plaintext; only this return value tells whether the tag
    // matched.
    return CompareTag(tag, r.tagIn, r.tagBits, kErrGcmTag);
}

// Given-IV variants: tag length, IV copy (ceil(ivBits / 8) bytes), key size.
ErrorCode RunGivenIv(GcmRequest r, int32_t keyBits) {
    if (r.tagBits > kMaxTagBits)
        return kErrTagLength;
    // Copies ceil(ivBits / 8) bytes, 13 for ivBits 100, the bits past ivBits taken as zero; a null
    // result means no memory or an ivBits below 8, both reported as kErrMalloc.
    const EngineBuffer ivCopy = CopyGcmIv(r.iv, r.ivBits);
    if (!ivCopy)
        return kErrMalloc;
    r.iv = ivCopy.get();
    r.Nk = NkFromKeyBits(keyBits);
    return r.Nk == 0 ? kErrKeySize : RunGcm(r);
}

// Random-IV encryptions: tag length, 12 random bytes, key size.
ErrorCode RunRandomIv(GcmRequest r, int32_t keyBits) {
    if (r.tagBits > kMaxTagBits)
        return kErrTagLength;
    uint8_t iv[kGcmIvBytes];
    // The generator's failure code is passed through unchanged.
    ErrorCode status = RandomBytesAlt(kGcmIvBytes, iv);
    if (status != kErrSuccess)
        return status;
    r.Nk = NkFromKeyBits(keyBits);
    if (r.Nk == 0)
        return kErrKeySize;
    r.iv = iv;
    r.ivBits = kGcmIvBits;
    // The IV goes to output[0..11] and the ciphertext starts at output + 12, so the caller's
    // output needs 12 + n bytes.
    r.ivOut = r.out;
    r.out += kGcmIvBytes;
    return RunGcm(r);
}

// Stored-IV decryptions: tag length, key size, then the IV from the input's
// first 12 bytes; a shorter input has no IV to read.
ErrorCode RunStoredIv(GcmRequest r, int32_t keyBits) {
    if (r.tagBits > kMaxTagBits)
        return kErrTagLength;
    r.Nk = NkFromKeyBits(keyBits);
    if (r.Nk == 0)
        return kErrKeySize;
    // A stored-IV input needs at least its 12 IV bytes; a 40-byte input becomes a 12-byte IV and a
    // 28-byte ciphertext.
    if (r.length < kGcmIvBytes)
        return kErrIvInInput;
    r.iv = r.in;
    r.ivBits = kGcmIvBits;
    r.in += kGcmIvBytes;
    r.length -= kGcmIvBytes;
    return RunGcm(r);
}

uint64_t TextBits(const char* text) {
    // Bit length of a NUL-terminated text, widened to 64 bits before the multiply so long texts do
    // not wrap.
    return 8 * uint64_t{std::strlen(text)};
}

}  // namespace

extern "C" {

ErrorCode AESGCMEncryptString(const char* plaintext, const char* aad, uint8_t* output,
                              const uint8_t* key, int32_t keyBits, const uint8_t* iv,
                              uint32_t ivBits, uint8_t* tag, uint32_t tagBits) {
    if (!plaintext || !aad || !output || !key || !iv || !tag)
        return kErrNullPointer;
    const auto* in = reinterpret_cast<const uint8_t*>(plaintext);
    const auto* aadBytes = reinterpret_cast<const uint8_t*>(aad);
    // The length comes from strlen, so the text ends at its first NUL and the AAD is hashed in
    // whole bytes.
    return RunGivenIv({Direction::kEncrypt, key, 0, aadBytes, TextBits(aad), iv, ivBits, in,
                       std::strlen(plaintext), output, nullptr, tag, nullptr, tagBits},
                      keyBits);
}

ErrorCode AESGCMEncryptStringRandomIV(const char* plaintext, const char* aad, uint8_t* output,
                                      const uint8_t* key, int32_t keyBits, uint8_t* tag,
                                      uint32_t tagBits) {
    if (!plaintext || !aad || !output || !key || !tag)
        return kErrNullPointer;
    const auto* in = reinterpret_cast<const uint8_t*>(plaintext);
    const auto* aadBytes = reinterpret_cast<const uint8_t*>(aad);
    return RunRandomIv({Direction::kEncrypt, key, 0, aadBytes, TextBits(aad), nullptr, 0, in,
                        std::strlen(plaintext), output, nullptr, tag, nullptr, tagBits},
                       keyBits);
}

ErrorCode AESGCMEncryptBuffer(const uint8_t* plaintext, uint32_t plaintextLength,
                              const uint8_t* aad, uint32_t aadBits, uint8_t* output,
                              const uint8_t* key, int32_t keyBits, const uint8_t* iv,
                              uint32_t ivBits, uint8_t* tag, uint32_t tagBits) {
    if (!plaintext || !aad || !output || !key || !iv || !tag)
        return kErrNullPointer;
    // The 32-bit plaintextLength and aadBits are widened into the request's 64-bit fields.
    return RunGivenIv({Direction::kEncrypt, key, 0, aad, aadBits, iv, ivBits, plaintext,
                       plaintextLength, output, nullptr, tag, nullptr, tagBits},
                      keyBits);
}

ErrorCode AESGCMEncryptBufferRandomIV(const uint8_t* plaintext, uint32_t plaintextLength,
                                      const uint8_t* aad, uint32_t aadBits, uint8_t* output,
                                      const uint8_t* key, int32_t keyBits, uint8_t* tag,
                                      uint32_t tagBits) {
    if (!plaintext || !aad || !output || !key || !tag)
        return kErrNullPointer;
    return RunRandomIv({Direction::kEncrypt, key, 0, aad, aadBits, nullptr, 0, plaintext,
                        plaintextLength, output, nullptr, tag, nullptr, tagBits},
                       keyBits);
}

ErrorCode AESGCMDecryptString(const uint8_t* ciphertext, uint32_t ciphertextLength, const char* aad,
                              char* output, const uint8_t* key, int32_t keyBits, const uint8_t* iv,
                              uint32_t ivBits, const uint8_t* tag, uint32_t tagBits) {
    if (!ciphertext || !aad || !output || !key || !iv || !tag)
        return kErrNullPointer;
    const auto* aadBytes = reinterpret_cast<const uint8_t*>(aad);
    auto* out = reinterpret_cast<uint8_t*>(output);
    ErrorCode status =
        RunGivenIv({Direction::kDecrypt, key, 0, aadBytes, TextBits(aad), iv, ivBits, ciphertext,
                    ciphertextLength, out, nullptr, nullptr, tag, tagBits},
                   keyBits);
    // The text is written, and so ends in its NUL, whether or not the tag matched.
    if (status == kErrSuccess || status == kErrGcmTag)
        output[ciphertextLength] = '\0';
    return status;
}

ErrorCode AESGCMDecryptStringStoredIV(const uint8_t* input, uint32_t inputLength, const char* aad,
                                      char* output, const uint8_t* key, int32_t keyBits,
                                      const uint8_t* tag, uint32_t tagBits) {
    if (!input || !aad || !output || !key || !tag)
        return kErrNullPointer;
    const auto* aadBytes = reinterpret_cast<const uint8_t*>(aad);
    auto* out = reinterpret_cast<uint8_t*>(output);
    ErrorCode status = RunStoredIv({Direction::kDecrypt, key, 0, aadBytes, TextBits(aad), nullptr,
                                    0, input, inputLength, out, nullptr, nullptr, tag, tagBits},
                                   keyBits);
    // Reached only after RunStoredIv accepted the length, so inputLength is at least 12 and the
    // index does not wrap; a 40-byte input puts the NUL at output[28].
    if (status == kErrSuccess || status == kErrGcmTag)
        output[inputLength - kGcmIvBytes] = '\0';
    return status;
}

ErrorCode AESGCMDecryptBuffer(const uint8_t* ciphertext, uint32_t ciphertextLength,
                              const uint8_t* aad, uint32_t aadBits, uint8_t* output,
                              const uint8_t* key, int32_t keyBits, const uint8_t* iv,
                              uint32_t ivBits, const uint8_t* tag, uint32_t tagBits) {
    if (!ciphertext || !aad || !output || !key || !iv || !tag)
        return kErrNullPointer;
    return RunGivenIv({Direction::kDecrypt, key, 0, aad, aadBits, iv, ivBits, ciphertext,
                       ciphertextLength, output, nullptr, nullptr, tag, tagBits},
                      keyBits);
}

ErrorCode AESGCMDecryptBufferStoredIV(const uint8_t* input, uint32_t inputLength,
                                      const uint8_t* aad, uint32_t aadBits, uint8_t* output,
                                      const uint8_t* key, int32_t keyBits, const uint8_t* tag,
                                      uint32_t tagBits) {
    if (!input || !aad || !output || !key || !tag)
        return kErrNullPointer;
    // As the string variant but with no NUL, so the output needs inputLength - 12 bytes.
    return RunStoredIv({Direction::kDecrypt, key, 0, aad, aadBits, nullptr, 0, input, inputLength,
                        output, nullptr, nullptr, tag, tagBits},
                       keyBits);
}

}  // extern "C"
