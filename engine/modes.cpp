// The four confidentiality modes one block at a time, the dispatchers that pick
// one by number, the runs over whole blocks, and the block helpers (XOR,
// counter increment, PKCS#7 padding of one block).
#include "engine/modes.h"

#include <cstring>

namespace {

constexpr uint32_t kBlockBytes = 16;

// Every step's code is passed on; in practice all of them return 0.
#define TALVOR_TRY(step)          \
    do {                          \
        ErrorCode code_ = (step); \
        if (code_ != kErrSuccess) \
            return code_;         \
    } while (0)

// OFB and CTR are their own inverse, so one function serves both directions.
ErrorCode OfbBlock(const uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk, uint8_t* chain) {
    TALVOR_TRY(AESCipher(chain, out, w, Nk));
    std::memcpy(chain, out, kBlockBytes);
    return XorBlock(out, in, out);
}

ErrorCode CtrBlock(const uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk,
                   uint8_t* counter) {
    TALVOR_TRY(AESCipher(counter, out, w, Nk));
    TALVOR_TRY(AESIncrementCounter(counter));
    return XorBlock(out, in, out);
}

using BlockDispatch = ErrorCode (*)(uint8_t*, uint8_t*, const uint8_t*, int32_t, uint8_t*, AESMode);

// The private copies keep the caller's input intact (CBC encryption overwrites
// its input block) and allow out to be in.
ErrorCode RunBlocks(const uint8_t* in, uint32_t len, uint8_t* out, const uint8_t* w, int32_t Nk,
                    uint8_t* chain, AESMode mode, BlockDispatch dispatch) {
    if (len % kBlockBytes != 0)
        return kErrBlockLength;
    for (uint32_t offset = 0; offset < len; offset += kBlockBytes) {
        uint8_t inBlock[kBlockBytes];
        uint8_t outBlock[kBlockBytes];
        std::memcpy(inBlock, in + offset, kBlockBytes);
        TALVOR_TRY(dispatch(inBlock, outBlock, w, Nk, chain, mode));
        std::memcpy(out + offset, outBlock, kBlockBytes);
    }
    return kErrSuccess;
}

}  // namespace

extern "C" ErrorCode AESEncryptBlockECB(const uint8_t* in, uint8_t* out, const uint8_t* w,
                                        int32_t Nk) {
    return AESCipher(in, out, w, Nk);
}

extern "C" ErrorCode AESDecryptBlockECB(const uint8_t* in, uint8_t* out, const uint8_t* w,
                                        int32_t Nk) {
    return AESInvCipher(in, out, w, Nk);
}

extern "C" ErrorCode AESEncryptBlockCBC(uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk,
                                        uint8_t* chain) {
    TALVOR_TRY(XorBlock(in, chain, in));
    TALVOR_TRY(AESCipher(in, out, w, Nk));
    std::memcpy(chain, out, kBlockBytes);
    return kErrSuccess;
}

extern "C" ErrorCode AESDecryptBlockCBC(const uint8_t* in, uint8_t* out, const uint8_t* w,
                                        int32_t Nk, uint8_t* chain) {
    TALVOR_TRY(AESInvCipher(in, out, w, Nk));
    TALVOR_TRY(XorBlock(out, chain, out));
    std::memcpy(chain, in, kBlockBytes);
    return kErrSuccess;
}

extern "C" ErrorCode AESEncryptBlockOFB(const uint8_t* in, uint8_t* out, const uint8_t* w,
                                        int32_t Nk, uint8_t* chain) {
    return OfbBlock(in, out, w, Nk, chain);
}

extern "C" ErrorCode AESDecryptBlockOFB(const uint8_t* in, uint8_t* out, const uint8_t* w,
                                        int32_t Nk, uint8_t* chain) {
    return OfbBlock(in, out, w, Nk, chain);
}

extern "C" ErrorCode AESEncryptBlockCTR(const uint8_t* in, uint8_t* out, const uint8_t* w,
                                        int32_t Nk, uint8_t* counter) {
    return CtrBlock(in, out, w, Nk, counter);
}

extern "C" ErrorCode AESDecryptBlockCTR(const uint8_t* in, uint8_t* out, const uint8_t* w,
                                        int32_t Nk, uint8_t* counter) {
    return CtrBlock(in, out, w, Nk, counter);
}

extern "C" ErrorCode AESEncryptBlockMode(uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk,
                                         uint8_t* chain, AESMode mode) {
    switch (mode) {
        case kModeECB:
            return AESEncryptBlockECB(in, out, w, Nk);
        case kModeCBC:
            return AESEncryptBlockCBC(in, out, w, Nk, chain);
        case kModeOFB:
            return AESEncryptBlockOFB(in, out, w, Nk, chain);
        case kModeCTR:
            return AESEncryptBlockCTR(in, out, w, Nk, chain);
        default:
            return kErrMode;
    }
}

extern "C" ErrorCode AESDecryptBlockMode(uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk,
                                         uint8_t* chain, AESMode mode) {
    switch (mode) {
        case kModeECB:
            return AESDecryptBlockECB(in, out, w, Nk);
        case kModeCBC:
            return AESDecryptBlockCBC(in, out, w, Nk, chain);
        case kModeOFB:
            return AESDecryptBlockOFB(in, out, w, Nk, chain);
        case kModeCTR:
            return AESDecryptBlockCTR(in, out, w, Nk, chain);
        default:
            return kErrMode;
    }
}

extern "C" ErrorCode AESEncryptBlocks(const uint8_t* in, uint32_t len, uint8_t* out,
                                      const uint8_t* w, int32_t Nk, uint8_t* chain, AESMode mode) {
    return RunBlocks(in, len, out, w, Nk, chain, mode, AESEncryptBlockMode);
}

extern "C" ErrorCode AESDecryptBlocks(const uint8_t* in, uint32_t len, uint8_t* out,
                                      const uint8_t* w, int32_t Nk, uint8_t* chain, AESMode mode) {
    return RunBlocks(in, len, out, w, Nk, chain, mode, AESDecryptBlockMode);
}

extern "C" ErrorCode XorBlock(const uint8_t* a, const uint8_t* b, uint8_t* out) {
    for (uint32_t i = 0; i < kBlockBytes; ++i) out[i] = a[i] ^ b[i];
    return kErrSuccess;
}

extern "C" ErrorCode AESIncrementCounter(uint8_t* counter) {
    for (int i = kBlockBytes - 1; i >= 0; --i) {
        if (counter[i] != 0xff) {
            ++counter[i];
            return kErrSuccess;
        }
        counter[i] = 0x00;
    }
    return kErrSuccess;  // all 0xFF: wrapped to zero
}

extern "C" ErrorCode PKCS7PadBlock(uint8_t* block, uint32_t n) {
    for (uint32_t i = n; i < kBlockBytes; ++i) block[i] = static_cast<uint8_t>(kBlockBytes - n);
    return kErrSuccess;
}
