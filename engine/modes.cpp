// The four confidentiality modes one block at a time, the dispatchers that pick
// one by number, the runs over whole blocks, and the block helpers (XOR,
// counter increment, PKCS#7 padding of one block).
//
// The public functions are thin: each wraps an inline body so that a run
// dispatches every block without calls beyond the cipher itself.
#include "engine/modes.h"

#include <cstring>

namespace {

// AES block size in bytes. Every helper below reads and writes exactly this many bytes per block
// and does no bounds checks of its own.
constexpr uint32_t kBlockBytes = 16;

// Forces inlining (a GCC/Clang attribute), so that inside RunBlocks the mode switch and the chosen
// mode body fold into one loop. The only out-of-line calls left are AESCipher and AESInvCipher.
#define TALVOR_INLINE inline __attribute__((always_inline))

// Every step's code is passed on; in practice all of them return 0.
#define TALVOR_TRY(step)          \
    do {                          \
        ErrorCode code_ = (step); \
        if (code_ != kErrSuccess) \
            return code_;         \
    } while (0)

// Each byte is read from a and b before out[i] is written, so out may be the same block as a or b.
// EncryptCbc relies on this when it XORs into `in`.
TALVOR_INLINE ErrorCode Xor(const uint8_t* a, const uint8_t* b, uint8_t* out) {
    for (uint32_t i = 0; i < kBlockBytes; ++i) out[i] = a[i] ^ b[i];
    return kErrSuccess;
}

// Big-endian: bytes of 0xFF roll over to 0x00 and carry into the byte before.
TALVOR_INLINE ErrorCode Increment(uint8_t* counter) {
    // The unsigned `i-- > 0` tests before decrementing, so the loop runs i = 15 down to 0 without
    // wrapping. For example, ...07 ff ff sets bytes 15 and 14 to 00, raises byte 13 to 08 and
    // returns.
    for (uint32_t i = kBlockBytes; i-- > 0;) {
        if (counter[i] != 0xff) {
            ++counter[i];
            return kErrSuccess;
        }
        counter[i] = 0x00;
    }
    // Reached only when all 16 bytes were 0xff and have each been set to 0x00, so the counter
    // wraps to zero and success is still returned.
    return kErrSuccess;  // all 0xFF: wrapped to zero
}

// Computes C = E(P xor chain). The XOR is written into `in` itself, so the caller's block is
// changed. The chain is copied from `out` only after the cipher, so it holds this ciphertext for
// the next block.
TALVOR_INLINE ErrorCode EncryptCbc(uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk,
                                   uint8_t* chain) {
    TALVOR_TRY(Xor(in, chain, in));
    TALVOR_TRY(AESCipher(in, out, w, Nk));
    std::memcpy(chain, out, kBlockBytes);
    return kErrSuccess;
}

// Computes P = D(C) xor chain. The chain must still hold the previous ciphertext when the XOR
// runs, so it takes `in` only at the end. This depends on `in` and `out` being different blocks:
// with out == in, the chain would receive plaintext.
TALVOR_INLINE ErrorCode DecryptCbc(const uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk,
                                   uint8_t* chain) {
    TALVOR_TRY(AESInvCipher(in, out, w, Nk));
    TALVOR_TRY(Xor(out, chain, out));
    std::memcpy(chain, in, kBlockBytes);
    return kErrSuccess;
}

// OFB and CTR are their own inverse, so one body serves both directions.
TALVOR_INLINE ErrorCode Ofb(const uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk,
                            uint8_t* chain) {
    // The keystream block E(chain) becomes the next chain, not the ciphertext, so the stream never
    // depends on the data. Because `out` is written before `in` is read, `in` must not be `out`.
    TALVOR_TRY(AESCipher(chain, out, w, Nk));
    std::memcpy(chain, out, kBlockBytes);
    return Xor(out, in, out);
}

// The counter is encrypted before it is incremented, so the first block uses the counter exactly
// as given. Afterwards the counter is left at the value for the next block.
TALVOR_INLINE ErrorCode Ctr(const uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk,
                            uint8_t* counter) {
    TALVOR_TRY(AESCipher(counter, out, w, Nk));
    TALVOR_TRY(Increment(counter));
    return Xor(out, in, out);
}

// The chain is ignored in ECB. Any mode number outside 0..3 returns kErrMode before out or chain
// is touched.
TALVOR_INLINE ErrorCode EncryptMode(uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk,
                                    uint8_t* chain, AESMode mode) {
    switch (mode) {
        case kModeECB:
            return AESCipher(in, out, w, Nk);
        case kModeCBC:
            return EncryptCbc(in, out, w, Nk, chain);
        case kModeOFB:
            return Ofb(in, out, w, Nk, chain);
        case kModeCTR:
            return Ctr(in, out, w, Nk, chain);
        default:
            return kErrMode;
    }
}

// OFB and CTR decrypt with the forward cipher and the same bodies used for encryption. Only ECB
// and CBC use AESInvCipher.
TALVOR_INLINE ErrorCode DecryptMode(uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk,
                                    uint8_t* chain, AESMode mode) {
    switch (mode) {
        case kModeECB:
            return AESInvCipher(in, out, w, Nk);
        case kModeCBC:
            return DecryptCbc(in, out, w, Nk, chain);
        case kModeOFB:
            return Ofb(in, out, w, Nk, chain);
        case kModeCTR:
            return Ctr(in, out, w, Nk, chain);
        default:
            return kErrMode;
    }
}

// The private copies keep the caller's input intact (CBC encryption overwrites
// its input block) and allow out to be in.
template <ErrorCode (*Dispatch)(uint8_t*, uint8_t*, const uint8_t*, int32_t, uint8_t*, AESMode)>
ErrorCode RunBlocks(const uint8_t* in, uint32_t len, uint8_t* out, const uint8_t* w, int32_t Nk,
                    uint8_t* chain, AESMode mode) {
    // The length is checked before the loop, so a bad length leaves out and chain unchanged. A len
    // of 0 passes and writes nothing.
    if (len % kBlockBytes != 0)
        return kErrBlockLength;
    for (uint32_t offset = 0; offset < len; offset += kBlockBytes) {
        uint8_t inBlock[kBlockBytes];
        uint8_t outBlock[kBlockBytes];
        // Copying into inBlock means the CBC XOR lands in the copy, not the caller's data. Writing
        // out from outBlock only after the step lets out be the same buffer as in.
        std::memcpy(inBlock, in + offset, kBlockBytes);
        // The chain carries over between iterations, so a run equals consecutive single-block
        // calls. The mode is fixed for the run, so a bad mode fails at the first block with
        // nothing written.
        TALVOR_TRY(Dispatch(inBlock, outBlock, w, Nk, chain, mode));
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

// The caller's own `in` is passed through, so unlike the runs it is overwritten with in XOR chain.
extern "C" ErrorCode AESEncryptBlockCBC(uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk,
                                        uint8_t* chain) {
    return EncryptCbc(in, out, w, Nk, chain);
}

extern "C" ErrorCode AESDecryptBlockCBC(const uint8_t* in, uint8_t* out, const uint8_t* w,
                                        int32_t Nk, uint8_t* chain) {
    return DecryptCbc(in, out, w, Nk, chain);
}

extern "C" ErrorCode AESEncryptBlockOFB(const uint8_t* in, uint8_t* out, const uint8_t* w,
                                        int32_t Nk, uint8_t* chain) {
    return Ofb(in, out, w, Nk, chain);
}

// Identical to AESEncryptBlockOFB, since the keystream XOR is its own inverse.
extern "C" ErrorCode AESDecryptBlockOFB(const uint8_t* in, uint8_t* out, const uint8_t* w,
                                        int32_t Nk, uint8_t* chain) {
    return Ofb(in, out, w, Nk, chain);
}

extern "C" ErrorCode AESEncryptBlockCTR(const uint8_t* in, uint8_t* out, const uint8_t* w,
                                        int32_t Nk, uint8_t* counter) {
    return Ctr(in, out, w, Nk, counter);
}

extern "C" ErrorCode AESDecryptBlockCTR(const uint8_t* in, uint8_t* out, const uint8_t* w,
                                        int32_t Nk, uint8_t* counter) {
    return Ctr(in, out, w, Nk, counter);
}

// Dispatches a single block by mode number. The chain is updated in place exactly as by the mode's
// own function.
extern "C" ErrorCode AESEncryptBlockMode(uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk,
                                         uint8_t* chain, AESMode mode) {
    return EncryptMode(in, out, w, Nk, chain, mode);
}

extern "C" ErrorCode AESDecryptBlockMode(uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk,
                                         uint8_t* chain, AESMode mode) {
    return DecryptMode(in, out, w, Nk, chain, mode);
}

extern "C" ErrorCode AESEncryptBlocks(const uint8_t* in, uint32_t len, uint8_t* out,
                                      const uint8_t* w, int32_t Nk, uint8_t* chain, AESMode mode) {
    // Instantiates RunBlocks with the inlined EncryptMode, so the mode switch runs inside the loop
    // once per block.
    return RunBlocks<EncryptMode>(in, len, out, w, Nk, chain, mode);
}

extern "C" ErrorCode AESDecryptBlocks(const uint8_t* in, uint32_t len, uint8_t* out,
                                      const uint8_t* w, int32_t Nk, uint8_t* chain, AESMode mode) {
    return RunBlocks<DecryptMode>(in, len, out, w, Nk, chain, mode);
}

extern "C" ErrorCode XorBlock(const uint8_t* a, const uint8_t* b, uint8_t* out) {
    // Always 0. Exposes the same Xor that the mode bodies use.
    return Xor(a, b, out);
}

extern "C" ErrorCode AESIncrementCounter(uint8_t* counter) {
    // Always 0, including on wrap-around from all 0xff bytes to zero.
    return Increment(counter);
}

extern "C" ErrorCode PKCS7PadBlock(uint8_t* block, uint32_t n) {
    // n is the count of data bytes already in the block. For n = 13, bytes 13..15 become 0x03; n =
    // 0 fills all 16 bytes with 0x10. For n of 16 or more the loop does not run.
    for (uint32_t i = n; i < kBlockBytes; ++i) block[i] = static_cast<uint8_t>(kBlockBytes - n);
    return kErrSuccess;
}
