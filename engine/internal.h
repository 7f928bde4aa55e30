// Internal to the engine (C++ only, not part of engine.h): the constants and
// small pieces shared by the functions that take a raw key, compare tags or
// work on files, so that every path releases and wipes what it took.
#ifndef TALVOR_ENGINE_INTERNAL_H
#define TALVOR_ENGINE_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/aes.h"
#include "engine/alloc.h"
#include "engine/errors.h"
#include "engine/fileio.h"
#include "engine/modes.h"
#include "engine/random.h"

namespace talvor::engine {

constexpr uint32_t kBlockBytes = 16;
// The longest tag of GCM and CMAC: one whole block.
constexpr uint32_t kMaxTagBits = 128;

// Nk (key length in 32-bit words) for 128, 192 or 256 bits; 0 for any other.
inline int32_t NkFromKeyBits(int32_t keyBits) {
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

// An expanded key that is wiped when it goes out of scope.
struct WipedKeySchedule {
    AESKeySchedule w{};
    WipedKeySchedule() = default;
    WipedKeySchedule(const WipedKeySchedule&) = delete;
    WipedKeySchedule& operator=(const WipedKeySchedule&) = delete;
    ~WipedKeySchedule() { SecureWipe(w, sizeof w); }
};

// Compares the first tagBits / 8 bytes (the bits of a last partial byte are
// not compared) in time that depends on their number only: kErrSuccess, or
// `mismatch` on any difference.
inline ErrorCode CompareTag(const uint8_t* a, const uint8_t* b, uint32_t tagBits,
                            ErrorCode mismatch) {
    uint8_t difference = 0;
    for (uint32_t i = 0; i < tagBits / 8; ++i) difference |= static_cast<uint8_t>(a[i] ^ b[i]);
    return difference == 0 ? kErrSuccess : mismatch;
}

// A file descriptor closed when it goes out of scope or is replaced; -1 means
// none.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { FileClose(fd_); }
    void reset(int fd) {
        FileClose(fd_);
        fd_ = fd;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

  private:
    int fd_;
};

struct EngineFreeDeleter {
    void operator()(uint8_t* p) const { EngineFree(p); }
};
// A block from EngineAllocZero, released when it goes out of scope; null when
// the allocation failed.
using EngineBuffer = std::unique_ptr<uint8_t, EngineFreeDeleter>;

inline EngineBuffer AllocateBuffer(size_t bytes) {
    return EngineBuffer(static_cast<uint8_t*>(EngineAllocZero(bytes)));
}

// The buffer and file layout of the four block modes.

// The first chain block: none in ECB; otherwise drawn at random when `draw`
// is set, or copied from iv (-201 when it is null).
inline ErrorCode StartChain(AESMode mode, bool draw, const uint8_t* iv, uint8_t* chain) {
    if (mode == kModeECB)
        return kErrSuccess;
    if (draw)
        return RandomBytesAlt(kBlockBytes, chain);
    if (iv == nullptr)
        return kErrNullPointer;
    std::memcpy(chain, iv, kBlockBytes);
    return kErrSuccess;
}

// The last `count` (0..15) bytes of a clear text, PKCS#7 padded and encrypted
// into the 16 bytes at out.
inline ErrorCode EncryptPaddedBlock(const uint8_t* tail, uint32_t count, uint8_t* out,
                                    const uint8_t* w, int32_t Nk, uint8_t* chain, AESMode mode) {
    AESBlock last{};
    std::memcpy(last, tail, count);
    PKCS7PadBlock(last, count);
    return AESEncryptBlockMode(last, out, w, Nk, chain, mode);
}

// One block of ciphertext (`count` bytes of it, zero-filled after them; only
// CTR has a short one) decrypted into the 16 bytes at out. The private copy
// lets `in` be const and keeps the single-block step's blocks distinct.
inline ErrorCode DecryptLastBlock(const uint8_t* in, uint32_t count, uint8_t* out, const uint8_t* w,
                                  int32_t Nk, uint8_t* chain, AESMode mode) {
    AESBlock last{};
    std::memcpy(last, in, count);
    return AESDecryptBlockMode(last, out, w, Nk, chain, mode);
}

// GCM: the 96-bit IV that gives J0 directly.
constexpr uint32_t kGcmIvBytes = 12;
constexpr uint32_t kGcmIvBits = 8 * kGcmIvBytes;

// One GCM key and IV may cover at most 2^32 - 2 blocks of text: the 32-bit
// counter starts at inc32(J0) and must not come back to J0, whose keystream
// masks the tag. Longer texts are refused with kErrGcmTooLong.
constexpr uint64_t kGcmMaxTextBytes = ((uint64_t{1} << 32) - 2) * kBlockBytes;
constexpr ErrorCode kErrGcmTooLong = kErrBlockLength;

// J0 = IV || 00 00 00 01 for a 96-bit IV.
inline void PreCounterFromIv96(const uint8_t* iv, uint8_t* J0) {
    for (uint32_t i = 0; i < kGcmIvBytes; ++i) J0[i] = iv[i];
    J0[12] = 0;
    J0[13] = 0;
    J0[14] = 0;
    J0[15] = 1;
}

// The private IV copy of the given-IV GCM functions: ceil(ivBits / 8) bytes;
// null (reported as an allocation failure) for an IV below 8 bits, of which
// no copy can be made.
inline EngineBuffer CopyGcmIv(const uint8_t* iv, uint32_t ivBits) {
    if (ivBits < 8)
        return nullptr;
    const size_t bytes = (size_t{ivBits} + 7) / 8;
    EngineBuffer copy = AllocateBuffer(bytes);
    if (copy)
        std::memcpy(copy.get(), iv, bytes);
    return copy;
}

}  // namespace talvor::engine

#endif
