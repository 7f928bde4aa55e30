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

using namespace talvor::engine;

namespace {

// Last byte of SP 800-38B's Rb for 128-bit blocks (fifteen zero bytes, 0x87).
constexpr uint8_t kRb = 0x87;
constexpr uint8_t kPadMarker = 0x80;

// K := in << 1, XOR Rb when the top bit of in was set, without branching on
// the secret bit.
void DeriveSubkey(const uint8_t* in, uint8_t* out) {
    const uint8_t carry = TestBitHighFirst(in, 0);
    BlockShiftLeft1(in, out);
    out[kBlockBytes - 1] ^= static_cast<uint8_t>(kRb & (0u - carry));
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
        for (size_t offset = 0; offset < len; offset += kBlockBytes)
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

// The first argument tests of the tag functions, in their order: the message
// (or path), tag and key pointers, then the tag length.
ErrorCode CheckTagRequest(const void* source, const uint8_t* key, const uint8_t* tag,
                          uint32_t tagBits) {
    if (source == nullptr || tag == nullptr || key == nullptr)
        return kErrNullPointer;
    if (tagBits > kMaxTagBits)
        return kErrTagLength;
    return kErrSuccess;
}

// Tag of len bytes at msg: the key-size test, then the MAC.
ErrorCode TagOfBytes(const uint8_t* msg, size_t len, const uint8_t* key, int32_t keyBits,
                     uint8_t* tag, uint32_t tagBits) {
    const int32_t Nk = NkFromKeyBits(keyBits);
    if (Nk == 0)
        return kErrKeySize;
    Mac mac(key, Nk);
    const size_t whole = len - len % kBlockBytes;
    mac.Fold(msg, whole);
    mac.Finish(msg + whole, static_cast<uint32_t>(len - whole));
    return mac.WriteTag(tag, tagBits);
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
    if (len % kBlockBytes != 0)
        return kErrBlockLength;
    for (uint32_t offset = 0; offset < len; offset += kBlockBytes) {
        AESBlock block;
        std::memcpy(block, in + offset, kBlockBytes);
        ErrorCode rc = AESCMACBlock(block, state, w, Nk);
        if (rc != kErrSuccess)
            return rc;
    }
    return kErrSuccess;
}

extern "C" ErrorCode AESCMACBuffer(const uint8_t* msg, uint32_t len, const uint8_t* key,
                                   int32_t keyBits, uint8_t* tag, uint32_t tagBits) {
    const ErrorCode rc = CheckTagRequest(msg, key, tag, tagBits);
    if (rc != kErrSuccess)
        return rc;
    return TagOfBytes(msg, len, key, keyBits, tag, tagBits);
}

extern "C" ErrorCode AESCMACString(const char* msg, const uint8_t* key, int32_t keyBits,
                                   uint8_t* tag, uint32_t tagBits) {
    const ErrorCode rc = CheckTagRequest(msg, key, tag, tagBits);
    if (rc != kErrSuccess)
        return rc;
    return TagOfBytes(reinterpret_cast<const uint8_t*>(msg), std::strlen(msg), key, keyBits, tag,
                      tagBits);
}

extern "C" ErrorCode AESCMACFile(const char* path, const uint8_t* key, int32_t keyBits,
                                 uint8_t* tag, uint32_t tagBits) {
    const ErrorCode rc = CheckTagRequest(path, key, tag, tagBits);
    if (rc != kErrSuccess)
        return rc;
    Descriptor file(FileOpenRead(path));
    if (!file.valid())
        return kErrFile;
    const int32_t Nk = NkFromKeyBits(keyBits);
    if (Nk == 0)
        return kErrKeySize;
    Mac mac(key, Nk);
    const EngineBuffer chunk = AllocateBuffer(kFileChunkSize);
    if (!chunk)
        return kErrMalloc;

    for (;;) {
        const int64_t got = FileReadFull(file.get(), chunk.get(), kFileChunkSize);
        if (got < 0)
            return kErrFile;
        const auto count = static_cast<uint32_t>(got);
        const uint32_t whole = count - count % kBlockBytes;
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
    const EngineBuffer computed = AllocateBuffer(std::min<uint64_t>(tagBytes, kBlockBytes));
    if (!computed)
        return kErrMalloc;
    const ErrorCode rc = AESCMACFile(path, key, keyBits, computed.get(), tagBits);
    if (rc != kErrSuccess)
        return rc;
    return CompareTag(tag, computed.get(), tagBits, kErrCmacTag);
}

extern "C" ErrorCode AESCMACVerifyString(const char* msg, const uint8_t* key, int32_t keyBits,
                                         const uint8_t* tag, uint32_t tagBits) {
    if (msg == nullptr || key == nullptr || tag == nullptr)
        return kErrNullPointer;
    AESBlock computed{};
    const ErrorCode rc = AESCMACString(msg, key, keyBits, computed, tagBits);
    if (rc != kErrSuccess)
        return rc;
    return CompareTag(tag, computed, tagBits, kErrCmacTag);
}

extern "C" ErrorCode AESCMACVerifyBuffer(const uint8_t* msg, uint32_t len, const uint8_t* key,
                                         int32_t keyBits, const uint8_t* tag, uint32_t tagBits) {
    if (msg == nullptr || key == nullptr || tag == nullptr)
        return kErrNullPointer;
    AESBlock computed{};
    const ErrorCode rc = AESCMACBuffer(msg, len, key, keyBits, computed, tagBits);
    if (rc != kErrSuccess)
        return rc;
    return CompareTag(tag, computed, tagBits, kErrCmacTag);
}

extern "C" ErrorCode BlockShiftRightReduce(uint8_t* block) {
    const bool topBitOfLastByteClear = (block[kBlockBytes - 1] & 0x80) == 0;
    BlockShiftRight1(block);
    if (topBitOfLastByteClear)
        block[0] ^= kRb;
    return kErrSuccess;
}

extern "C" ErrorCode BlockShiftRightReduceRepeat(uint8_t* block, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) BlockShiftRightReduce(block);
    return kErrSuccess;
}
