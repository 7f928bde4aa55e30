// Pieces shared by the GCM buffer and file functions (internal to the engine;
// not part of the C interface).
#ifndef TALVOR_ENGINE_GCM_COMMON_H
#define TALVOR_ENGINE_GCM_COMMON_H

#include <cstdint>

#include "engine/errors.h"

namespace talvor::gcm {

constexpr uint32_t kBlockBytes = 16;
constexpr uint32_t kIvBytes = 12;  // the 96-bit IV that gives J0 directly
constexpr uint32_t kIvBits = 8 * kIvBytes;
constexpr uint32_t kMaxTagBits = 128;

// One key and IV may cover at most 2^32 - 2 blocks of text: the 32-bit counter
// starts at inc32(J0) and must not come back to J0, whose keystream masks the
// tag. Longer texts are refused with kErrGcmTooLong.
constexpr uint64_t kMaxTextBytes = ((uint64_t{1} << 32) - 2) * kBlockBytes;
constexpr ErrorCode kErrGcmTooLong = kErrBlockLength;

// Nk for a key length in bits, or 0 when the length is not 128, 192 or 256.
inline int32_t KeyWords(int32_t keyBits) {
    switch (keyBits) {
        case 128:
            return 4;
        case 192:
            return 6;
        case 256:
            return 8;
        default:
            return 0;
    }
}

// J0 = IV || 00 00 00 01 for a 96-bit IV.
inline void PreCounterFromIv96(const uint8_t* iv, uint8_t* J0) {
    for (uint32_t i = 0; i < kIvBytes; ++i) J0[i] = iv[i];
    J0[12] = 0;
    J0[13] = 0;
    J0[14] = 0;
    J0[15] = 1;
}

// Compares the first tagBits / 8 bytes in constant time: -200 on any
// difference, 0 otherwise (also when no byte is compared).
inline ErrorCode CompareTag(const uint8_t* computed, const uint8_t* expected, uint32_t tagBits) {
    uint8_t difference = 0;
    for (uint32_t i = 0; i < tagBits / 8; ++i) difference |= computed[i] ^ expected[i];
    return difference == 0 ? kErrSuccess : kErrGcmTag;
}

}  // namespace talvor::gcm

#endif
