// AES-CMAC: subkeys, the block fold, the streaming finish and the tag and
// verification functions over buffers, strings and files.
#include "engine/cmac.h"

#include <algorithm>
#include <cstring>

#include "engine/aes.h"
#include "engine/fileio.h"
#include "engine/ghash.h"
#include "engine/internal.h"
#include "engine/modes.h"

using talvor::engine::ConstantTimeEqual;
using talvor::engine::Descriptor;
using talvor::engine::EngineBuffer;
using talvor::engine::NkFromKeyBits;
using talvor::engine::WipedKeySchedule;

namespace {

constexpr uint32_t kBlockSize = 16;
constexpr uint32_t kMaxTagBits = 128;
// Last byte of SP 800-38B's Rb for 128-bit blocks (fifteen zero bytes, 0x87).
constexpr uint8_t kRb = 0x87;
constexpr uint8_t kPadMarker = 0x80;

// K := in << 1, XOR Rb when the top bit of in was set, without branching on
// the secret bit.
void DeriveSubkey(const uint8_t* in, uint8_t* out) {
    const uint8_t carry = TestBitHighFirst(in, 0);
    BlockShiftLeft1(in, out);
    out[kBlockSize - 1] ^= static_cast<uint8_t>(kRb & (0u - carry));
}

// The working state of one MAC: both subkeys, the schedule and the chain.
// Everything is wiped when it goes out of scope.
class Mac {
  public:
    Mac(const uint8_t* key, int32_t Nk) : Nk_(Nk) {
        CMACSubkeys(key, Nk, K1_, K2_);
        AESKeyExpansion(key, schedule_.w, static_cast<uint32_t>(Nk));
    }
    Mac(const Mac&) = delete;
    Mac& operator=(const Mac&) = delete;
    ~Mac() {
        SecureWipe(K1_, sizeof K1_);
        SecureWipe(K2_, sizeof K2_);
        SecureWipe(state_, sizeof state_);
    }

    // Folds whole blocks the moment they are complete.
    void Fold(const uint8_t* in, size_t len) {
        for (size_t offset = 0; offset < len; offset += kBlockSize)
            AESCMACBlock(in + offset, state_, schedule_.w, Nk_);
        if (len > 0)
            sawBlock_ = true;
    }

    // The last r (0..15) bytes; the state becomes SP 800-38B's C_n.
    void Finish(const uint8_t* last, uint32_t r) {
        AESBlock buffer{};
        if (r > 0) {
            std::memcpy(buffer, last, r);
            buffer[r] = kPadMarker;
            XorBlock(buffer, K2_, buffer);
            AESCMACBlock(buffer, state_, schedule_.w, Nk_);
        } else if (!sawBlock_) {
            buffer[0] = kPadMarker;
            XorBlock(buffer, K2_, buffer);
            AESCipher(buffer, state_, schedule_.w, Nk_);
        } else {
            // The last complete block was folded as an ordinary one: undo that
            // fold (leaving C_{n-1} XOR M_n) and redo it with K1.
            AESInvCipher(state_, buffer, schedule_.w, Nk_);
            XorBlock(buffer, K1_, buffer);
            AESCipher(buffer, state_, schedule_.w, Nk_);
        }
        SecureWipe(buffer, sizeof buffer);
    }

    ErrorCode WriteTag(uint8_t* tag, uint32_t tagBits) const {
        return TruncateBits(tagBits, state_, tag);
    }

  private:
    WipedKeySchedule schedule_;
    AESBlock K1_{};
    AESBlock K2_{};
    AESBlock state_{};
    int32_t Nk_;
    bool sawBlock_ = false;
};

// Tag of len bytes at msg, after the argument tests of the caller.
ErrorCode TagOfBytes(const uint8_t* msg, size_t len, const uint8_t* key, int32_t Nk, uint8_t* tag,
                     uint32_t tagBits) {
    Mac mac(key, Nk);
    const size_t whole = len - len % kBlockSize;
    mac.Fold(msg, whole);
    mac.Finish(msg + whole, static_cast<uint32_t>(len - whole));
    return mac.WriteTag(tag, tagBits);
}

// Only the whole bytes of the tag are compared.
ErrorCode CompareTags(const uint8_t* given, const uint8_t* computed, uint32_t tagBits) {
    return ConstantTimeEqual(given, computed, tagBits / 8) ? kErrSuccess : kErrCmacTag;
}

}  // namespace

extern "C" ErrorCode CMACSubkeys(const uint8_t* key, int32_t Nk, uint8_t* K1, uint8_t* K2) {
    WipedKeySchedule schedule;
    AESKeyExpansion(key, schedule.w, static_cast<uint32_t>(Nk));
    AESBlock L{};
    AESCipher(L, L, schedule.w, Nk);
    DeriveSubkey(L, K1);
    DeriveSubkey(K1, K2);
    SecureWipe(L, sizeof L);
    return kErrSuccess;
}

extern "C" ErrorCode AESCMACBlock(const uint8_t* block, uint8_t* state, const uint8_t* w,
                                  int32_t Nk) {
    AESBlock t;
    XorBlock(state, block, t);
    return AESCipher(t, state, w, Nk);
}

extern "C" ErrorCode AESCMACBlocks(const uint8_t* in, uint32_t len, uint8_t* state,
                                   const uint8_t* w, int32_t Nk) {
    if (len % kBlockSize != 0)
        return kErrBlockLength;
    for (uint32_t offset = 0; offset < len; offset += kBlockSize) {
        AESBlock block;
        std::memcpy(block, in + offset, kBlockSize);
        ErrorCode rc = AESCMACBlock(block, state, w, Nk);
        if (rc != kErrSuccess)
            return rc;
    }
    return kErrSuccess;
}

extern "C" ErrorCode AESCMACBuffer(const uint8_t* msg, uint32_t len, const uint8_t* key,
                                   int32_t keyBits, uint8_t* tag, uint32_t tagBits) {
    if (msg == nullptr || tag == nullptr || key == nullptr)
        return kErrNullPointer;
    if (tagBits > kMaxTagBits)
        return kErrTagLength;
    const int32_t Nk = NkFromKeyBits(keyBits);
    if (Nk == 0)
        return kErrKeySize;
    return TagOfBytes(msg, len, key, Nk, tag, tagBits);
}

extern "C" ErrorCode AESCMACString(const char* msg, const uint8_t* key, int32_t keyBits,
                                   uint8_t* tag, uint32_t tagBits) {
    if (msg == nullptr || tag == nullptr || key == nullptr)
        return kErrNullPointer;
    if (tagBits > kMaxTagBits)
        return kErrTagLength;
    const int32_t Nk = NkFromKeyBits(keyBits);
    if (Nk == 0)
        return kErrKeySize;
    return TagOfBytes(reinterpret_cast<const uint8_t*>(msg), std::strlen(msg), key, Nk, tag,
                      tagBits);
}

extern "C" ErrorCode AESCMACFile(const char* path, const uint8_t* key, int32_t keyBits,
                                 uint8_t* tag, uint32_t tagBits) {
    if (path == nullptr || tag == nullptr || key == nullptr)
        return kErrNullPointer;
    if (tagBits > kMaxTagBits)
        return kErrTagLength;
    Descriptor file(FileOpenRead(path));
    if (!file.valid())
        return kErrFile;
    const int32_t Nk = NkFromKeyBits(keyBits);
    if (Nk == 0)
        return kErrKeySize;
    Mac mac(key, Nk);
    EngineBuffer chunk(kFileChunkSize);
    if (!chunk.valid())
        return kErrMalloc;

    for (;;) {
        const int64_t got = FileReadFull(file.get(), chunk.get(), kFileChunkSize);
        if (got < 0)
            return kErrFile;
        const auto count = static_cast<uint32_t>(got);
        const uint32_t whole = count - count % kBlockSize;
        mac.Fold(chunk.get(), whole);
        if (count < kFileChunkSize) {
            // A short read ends the file; a file of whole chunks ends with 0.
            mac.Finish(chunk.get() + whole, count - whole);
            return mac.WriteTag(tag, tagBits);
        }
    }
}

extern "C" ErrorCode AESCMACVerifyFile(const char* path, const uint8_t* key, int32_t keyBits,
                                       const uint8_t* tag, uint32_t tagBits) {
    if (path == nullptr || key == nullptr || tag == nullptr)
        return kErrNullPointer;
    const uint64_t tagBytes = (static_cast<uint64_t>(tagBits) + 7) / 8;
    // A zero-byte tag buffer counts as one that could not be obtained.
    if (tagBytes == 0)
        return kErrMalloc;
    // Longer tags are refused by AESCMACFile (-204) before anything is written.
    EngineBuffer computed(std::min<uint64_t>(tagBytes, kBlockSize));
    if (!computed.valid())
        return kErrMalloc;
    const ErrorCode rc = AESCMACFile(path, key, keyBits, computed.get(), tagBits);
    if (rc != kErrSuccess)
        return rc;
    return CompareTags(tag, computed.get(), tagBits);
}

extern "C" ErrorCode AESCMACVerifyString(const char* msg, const uint8_t* key, int32_t keyBits,
                                         const uint8_t* tag, uint32_t tagBits) {
    if (msg == nullptr || key == nullptr || tag == nullptr)
        return kErrNullPointer;
    AESBlock computed{};
    const ErrorCode rc = AESCMACString(msg, key, keyBits, computed, tagBits);
    if (rc != kErrSuccess)
        return rc;
    return CompareTags(tag, computed, tagBits);
}

extern "C" ErrorCode AESCMACVerifyBuffer(const uint8_t* msg, uint32_t len, const uint8_t* key,
                                         int32_t keyBits, const uint8_t* tag, uint32_t tagBits) {
    if (msg == nullptr || key == nullptr || tag == nullptr)
        return kErrNullPointer;
    AESBlock computed{};
    const ErrorCode rc = AESCMACBuffer(msg, len, key, keyBits, computed, tagBits);
    if (rc != kErrSuccess)
        return rc;
    return CompareTags(tag, computed, tagBits);
}

extern "C" ErrorCode BlockShiftRightReduce(uint8_t* block) {
    const bool topBitOfLastByteClear = (block[kBlockSize - 1] & 0x80) == 0;
    BlockShiftRight1(block);
    if (topBitOfLastByteClear)
        block[0] ^= kRb;
    return kErrSuccess;
}

extern "C" ErrorCode BlockShiftRightReduceRepeat(uint8_t* block, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) BlockShiftRightReduce(block);
    return kErrSuccess;
}
