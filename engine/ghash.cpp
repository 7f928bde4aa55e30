// GF(2^128) arithmetic and the GCM block steps. Blocks are handled as two
// big-endian 64-bit halves so that the 128 shift-and-add rounds of the bitwise
// product stay cheap; the rounds use masks instead of branches, so the bitwise
// product takes the same time whatever its operands.
#include "engine/ghash.h"

#include <cstring>

#include "engine/aes.h"
#include "engine/fileio.h"
#include "engine/internal.h"

namespace {

using talvor::engine::Descriptor;

constexpr uint32_t kBlockBytes = 16;
constexpr uint32_t kBlockBits = 128;
// The reduction block R = E1 00 .. 00 as the top byte of the high half.
constexpr uint64_t kReduction = 0xE100000000000000ULL;
// The AAD file is read in pieces of this many bytes (a multiple of 16).
constexpr size_t kAadReadBytes = 4096;

struct Block128 {
    uint64_t hi;  // bytes 0..7, byte 0 most significant
    uint64_t lo;  // bytes 8..15
};

uint64_t LoadBigEndian64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
}

void StoreBigEndian64(uint64_t v, uint8_t* p) {
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<uint8_t>(v);
        v >>= 8;
    }
}

Block128 Load(const uint8_t* p) {
    return {LoadBigEndian64(p), LoadBigEndian64(p + 8)};
}

void Store(const Block128& b, uint8_t* p) {
    StoreBigEndian64(b.hi, p);
    StoreBigEndian64(b.lo, p + 8);
}

// V * x: one step towards bit 127, folding the bit that leaves back in with R.
Block128 MultiplyByX(const Block128& v) {
    uint64_t carry = 0 - (v.lo & 1);
    return {(v.hi >> 1) ^ (kReduction & carry), (v.lo >> 1) | (v.hi << 63)};
}

// SP 800-38D Algorithm 1: for each bit of y from bit 0, Z ^= V if it is set,
// then V := V * x.
Block128 Multiply(Block128 v, const Block128& y) {
    Block128 z{0, 0};
    const uint64_t words[2] = {y.hi, y.lo};
    for (uint64_t word : words) {
        for (int bit = 63; bit >= 0; --bit) {
            uint64_t mask = 0 - ((word >> bit) & 1);
            z.hi ^= v.hi & mask;
            z.lo ^= v.lo & mask;
            v = MultiplyByX(v);
        }
    }
    return z;
}

void Xor16(const uint8_t* a, const uint8_t* b, uint8_t* out) {
    for (uint32_t i = 0; i < kBlockBytes; ++i) out[i] = a[i] ^ b[i];
}

// X := (X xor piece) * H.
void Fold(const Block128& h, const uint8_t* piece, uint8_t* X) {
    uint8_t t[kBlockBytes];
    Xor16(X, piece, t);
    Store(Multiply(Load(t), h), X);
}

// X := GHASH of `count` bytes folded into X, a last partial block zero-padded.
void FoldBytes(const Block128& h, const uint8_t* data, uint64_t count, uint8_t* X) {
    uint64_t pos = 0;
    for (; count - pos >= kBlockBytes; pos += kBlockBytes) Fold(h, data + pos, X);
    if (pos < count) {
        uint8_t piece[kBlockBytes] = {0};
        std::memcpy(piece, data + pos, count - pos);
        Fold(h, piece, X);
    }
}

const uint8_t* TableEntry(const uint8_t* table, uint32_t position, uint32_t value) {
    return table + kBlockBytes * (256 * position + value);
}

uint8_t* TableEntry(uint8_t* table, uint32_t position, uint32_t value) {
    return table + kBlockBytes * (256 * position + value);
}

enum class Direction { kEncrypt, kDecrypt };

// The keystream part shared by every block step: inc32, then E_K(counter) xor in.
void CounterStep(uint8_t* counter, uint8_t* out, const uint8_t* w, int32_t Nk, const uint8_t* in) {
    GCMIncrement32(counter);
    AESCipher(counter, out, w, Nk);
    Xor16(out, in, out);
}

// Runs a block step over len bytes through two local blocks, so in == out works.
template <typename Step>
ErrorCode RunBlocks(const uint8_t* in, uint32_t len, uint8_t* out, Step step) {
    if (len % kBlockBytes != 0)
        return kErrBlockLength;
    for (uint32_t pos = 0; pos < len; pos += kBlockBytes) {
        uint8_t source[kBlockBytes];
        uint8_t result[kBlockBytes];
        std::memcpy(source, in + pos, kBlockBytes);
        ErrorCode status = step(source, result);
        if (status != kErrSuccess)
            return status;
        std::memcpy(out + pos, result, kBlockBytes);
    }
    return kErrSuccess;
}

}  // namespace

extern "C" {

ErrorCode GFMultiply128(const uint8_t* x, const uint8_t* y, uint8_t* out) {
    Store(Multiply(Load(x), Load(y)), out);
    return kErrSuccess;
}

ErrorCode GHASHUpdate(const uint8_t* H, const uint8_t* block, uint8_t* X) {
    Fold(Load(H), block, X);
    return kErrSuccess;
}

ErrorCode GHASHUpdateTable(const uint8_t* block, uint8_t* X, const uint8_t* table) {
    uint8_t t[kBlockBytes];
    Xor16(X, block, t);
    return GFMultiplyTable(t, X, table);
}

// Every entry is linear in its byte value, so the 128 one-bit entries (H times
// successive powers of x) give all others by xor: entry(b) = entry(b without
// its lowest set bit) xor entry(lowest set bit). Same table as one product per
// entry, a few microseconds instead of a few hundred.
ErrorCode GHASHBuildTable(const uint8_t* H, uint8_t* table) {
    Block128 power = Load(H);  // H * x^k for bit k = 8 * position + j
    for (uint32_t position = 0; position < kBlockBytes; ++position) {
        std::memset(TableEntry(table, position, 0), 0, kBlockBytes);
        for (uint32_t j = 0; j < 8; ++j) {
            Store(power, TableEntry(table, position, 0x80u >> j));
            power = MultiplyByX(power);
        }
        for (uint32_t value = 3; value < 256; ++value) {
            uint32_t lowest = value & (0u - value);
            if (lowest == value)
                continue;
            Xor16(TableEntry(table, position, value - lowest), TableEntry(table, position, lowest),
                  TableEntry(table, position, value));
        }
    }
    return kErrSuccess;
}

ErrorCode GFMultiplyTable(const uint8_t* x, uint8_t* out, const uint8_t* table) {
    // Entries are xored as raw bytes, so the halves need no byte swapping.
    uint64_t acc[2] = {0, 0};
    for (uint32_t position = 0; position < kBlockBytes; ++position) {
        uint64_t entry[2];
        std::memcpy(entry, TableEntry(table, position, x[position]), kBlockBytes);
        acc[0] ^= entry[0];
        acc[1] ^= entry[1];
    }
    std::memcpy(out, acc, kBlockBytes);
    return kErrSuccess;
}

ErrorCode GCMIncrement32(uint8_t* block) {
    for (int i = 15; i >= 12; --i) {
        if (++block[i] != 0)
            break;
    }
    return kErrSuccess;
}

ErrorCode GCMLengthBlock(uint64_t aadBits, uint64_t textBits, uint8_t* out) {
    StoreBigEndian64(aadBits, out);
    StoreBigEndian64(textBits, out + 8);
    return kErrSuccess;
}

ErrorCode GCMPreCounterBlock(const uint8_t* H, const uint8_t* iv, uint32_t ivBits, uint8_t* J0) {
    const Block128 h = Load(H);
    const uint64_t bytes = (uint64_t{ivBits} + 7) / 8;
    for (uint64_t start = 0; start < bytes; start += kBlockBytes) {
        uint8_t piece[kBlockBytes] = {0};
        uint64_t count = bytes - start < kBlockBytes ? bytes - start : kBlockBytes;
        std::memcpy(piece, iv + start, count);
        if (start + count == bytes)
            TruncateBits(ivBits - 8 * start, piece, piece);
        Fold(h, piece, J0);
    }
    uint8_t length[kBlockBytes];
    GCMLengthBlock(0, ivBits, length);
    Fold(h, length, J0);
    return kErrSuccess;
}

ErrorCode GHASHAdditionalData(const uint8_t* H, const uint8_t* aad, uint8_t* X, uint64_t aadBits) {
    FoldBytes(Load(H), aad, aadBits / 8, X);
    return kErrSuccess;
}

ErrorCode GHASHAdditionalDataFile(const uint8_t* H, const char* aadPath, uint8_t* X,
                                  uint64_t* aadBits) {
    if (aadPath[0] == '\0')
        return kErrSuccess;
    const Descriptor file(FileOpenRead(aadPath));
    if (!file.valid())
        return kErrFile;
    // Work on copies so that a failing read leaves the caller's X and count as
    // they were.
    const Block128 h = Load(H);
    uint8_t x[kBlockBytes];
    std::memcpy(x, X, kBlockBytes);
    uint64_t bytes = 0;
    uint8_t buffer[kAadReadBytes];
    for (;;) {
        const int64_t got = FileReadFull(file.get(), buffer, sizeof buffer);
        if (got < 0)
            return kErrFile;
        const auto n = static_cast<size_t>(got);
        FoldBytes(h, buffer, n, x);
        bytes += n;
        if (n < sizeof buffer)
            break;
    }
    std::memcpy(X, x, kBlockBytes);
    *aadBits += 8 * bytes;
    return kErrSuccess;
}

ErrorCode AESGCMEncryptBlock(uint8_t* counter, uint8_t* out, const uint8_t* w, int32_t Nk,
                             const uint8_t* in, const uint8_t* H, uint8_t* X) {
    CounterStep(counter, out, w, Nk, in);
    return GHASHUpdate(H, out, X);
}

ErrorCode AESGCMEncryptBlockTable(uint8_t* counter, uint8_t* out, const uint8_t* w, int32_t Nk,
                                  const uint8_t* in, uint8_t* X, const uint8_t* table) {
    CounterStep(counter, out, w, Nk, in);
    return GHASHUpdateTable(out, X, table);
}

ErrorCode AESGCMDecryptBlock(uint8_t* counter, uint8_t* out, const uint8_t* w, int32_t Nk,
                             const uint8_t* in, const uint8_t* H, uint8_t* X) {
    CounterStep(counter, out, w, Nk, in);
    return GHASHUpdate(H, in, X);
}

ErrorCode AESGCMDecryptBlockTable(uint8_t* counter, uint8_t* out, const uint8_t* w, int32_t Nk,
                                  const uint8_t* in, uint8_t* X, const uint8_t* table) {
    CounterStep(counter, out, w, Nk, in);
    return GHASHUpdateTable(in, X, table);
}

ErrorCode AESGCMEncryptBlocks(const uint8_t* in, uint32_t len, uint8_t* out, const uint8_t* w,
                              int32_t Nk, uint8_t* X, uint8_t* counter, const uint8_t* H) {
    return RunBlocks(in, len, out, [&](const uint8_t* source, uint8_t* result) {
        return AESGCMEncryptBlock(counter, result, w, Nk, source, H, X);
    });
}

ErrorCode AESGCMEncryptBlocksTable(const uint8_t* in, uint32_t len, uint8_t* out, const uint8_t* w,
                                   int32_t Nk, uint8_t* X, uint8_t* counter, const uint8_t* table) {
    return RunBlocks(in, len, out, [&](const uint8_t* source, uint8_t* result) {
        return AESGCMEncryptBlockTable(counter, result, w, Nk, source, X, table);
    });
}

ErrorCode AESGCMDecryptBlocks(const uint8_t* in, uint32_t len, uint8_t* out, const uint8_t* w,
                              int32_t Nk, uint8_t* X, uint8_t* counter, const uint8_t* H) {
    return RunBlocks(in, len, out, [&](const uint8_t* source, uint8_t* result) {
        return AESGCMDecryptBlock(counter, result, w, Nk, source, H, X);
    });
}

ErrorCode AESGCMDecryptBlocksTable(const uint8_t* in, uint32_t len, uint8_t* out, const uint8_t* w,
                                   int32_t Nk, uint8_t* X, uint8_t* counter, const uint8_t* table) {
    return RunBlocks(in, len, out, [&](const uint8_t* source, uint8_t* result) {
        return AESGCMDecryptBlockTable(counter, result, w, Nk, source, X, table);
    });
}

ErrorCode TruncateBits(uint32_t nbits, const uint8_t* src, uint8_t* dst) {
    if (nbits > kBlockBits)
        return kErrTagLength;
    const uint32_t whole = nbits / 8;
    const uint32_t rest = nbits % 8;
    std::memmove(dst, src, whole);
    if (rest != 0)
        dst[whole] = src[whole] & static_cast<uint8_t>(0xFF00u >> rest);
    return kErrSuccess;
}

uint8_t TestBitHighFirst(const uint8_t* data, uint32_t i) {
    return (data[i / 8] >> (7 - i % 8)) & 1;
}

uint8_t TestBitLowFirst(const uint8_t* data, uint32_t i) {
    return (data[i / 8] >> (i % 8)) & 1;
}

ErrorCode BlockShiftRight1(uint8_t* block) {
    uint8_t shifted[kBlockBytes];
    for (uint32_t k = 0; k < kBlockBytes; ++k) {
        uint8_t carry = k == 0 ? 0 : static_cast<uint8_t>(block[k - 1] << 7);
        shifted[k] = static_cast<uint8_t>((block[k] >> 1) | carry);
    }
    std::memcpy(block, shifted, kBlockBytes);
    return kErrSuccess;
}

ErrorCode BlockShiftLeft1(const uint8_t* in, uint8_t* out) {
    uint8_t shifted[kBlockBytes];
    for (uint32_t k = 0; k < kBlockBytes; ++k) {
        uint8_t carry = k == kBlockBytes - 1 ? 0 : static_cast<uint8_t>(in[k + 1] >> 7);
        shifted[k] = static_cast<uint8_t>((in[k] << 1) | carry);
    }
    std::memcpy(out, shifted, kBlockBytes);
    return kErrSuccess;
}

}  // extern "C"
