/* GF(2^128) arithmetic of AES-GCM (NIST SP 800-38D) and the steps the GCM
 * functions are built from: the field product (bitwise or through a 64 KiB
 * table for one hash subkey H), GHASH steps, inc32, the length block, the
 * pre-counter block J0, GHASH of the AAD from memory or a file, and the
 * per-block GCM steps with their loops over whole blocks. Also the 128-bit
 * bit routines shared with AES-CMAC.
 *
 * Bit order: bit 0 of a block is the most significant bit of byte 0, bit 127
 * the least significant bit of byte 15; bit k is the coefficient of x^k, so
 * 80 00 .. 00 is the field's one. The field is GF(2^128) modulo
 * x^128 + x^7 + x^2 + x + 1.
 *
 * Lengths in bits are 64-bit, the width of the standard's length block.
 * These steps do not test their pointers: their callers do. */
#ifndef TALVOR_ENGINE_GHASH_H
#define TALVOR_ENGINE_GHASH_H

#include <stdint.h>

#include "engine/aes.h"
#include "engine/errors.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The multiplication table of one H: 16 rows (byte position i) of 256 entries
 * (byte value b), each a block; entry (i, b) = H times the block whose byte i
 * is b and whose other bytes are zero, stored at offset 16 * (256 i + b).
 * Valid only for the H it was built from. Table lookups are not constant-time. */
enum { kGHASHTableSize = 65536 };
typedef uint8_t GHASHTable[kGHASHTableSize];

/* out := x * y. out may be x or y. Constant-time. Always 0. */
ErrorCode GFMultiply128(const uint8_t* x, const uint8_t* y, uint8_t* out);
/* X := (X xor block) * H. Always 0. */
ErrorCode GHASHUpdate(const uint8_t* H, const uint8_t* block, uint8_t* X);
/* X := (X xor block) * H, H being the table's. Always 0. */
ErrorCode GHASHUpdateTable(const uint8_t* block, uint8_t* X, const uint8_t* table);
/* Fills every entry of the table (kGHASHTableSize bytes) for H. Always 0. */
ErrorCode GHASHBuildTable(const uint8_t* H, uint8_t* table);
/* out := x * H, H being the table's; the same value GFMultiply128(x, H) gives.
 * out must not be x. Always 0. */
ErrorCode GFMultiplyTable(const uint8_t* x, uint8_t* out, const uint8_t* table);

/* inc32: bytes 12..15 as a big-endian number plus 1 modulo 2^32; bytes 0..11
 * never change. Always 0. */
ErrorCode GCMIncrement32(uint8_t* block);
/* out := [aadBits]64 || [textBits]64, big-endian. Always 0. */
ErrorCode GCMLengthBlock(uint64_t aadBits, uint64_t textBits, uint8_t* out);
/* J0 := GHASH_H(IV || 0^(s+64) || [ivBits]64) for IVs that are not 96 bits.
 * Reads the first ceil(ivBits / 8) bytes of iv; when ivBits is not a multiple
 * of 8 the bits of the last byte beyond ivBits are taken as zero, as the
 * standard's zero padding has it. J0 must be zero on entry. Always 0. */
ErrorCode GCMPreCounterBlock(const uint8_t* H, const uint8_t* iv, uint32_t ivBits, uint8_t* J0);
/* Folds the first aadBits / 8 bytes at aad into X in 16-byte pieces, the last
 * piece zero-padded (a remainder of 1 to 7 bits is not hashed). Always 0. */
ErrorCode GHASHAdditionalData(const uint8_t* H, const uint8_t* aad, uint8_t* X, uint64_t aadBits);
/* Folds the bytes of the file aadPath into X and adds their length in bits to
 * *aadBits. "" means no AAD (nothing changes). -203 when the file cannot be
 * opened or read; 0 otherwise. On -203 *aadBits is unchanged. */
ErrorCode GHASHAdditionalDataFile(const uint8_t* H, const char* aadPath, uint8_t* X,
                                  uint64_t* aadBits);

/* One block of GCM: inc32(counter); out := E_K(counter) xor in; the ciphertext
 * block (out when encrypting, in when decrypting) is folded into X. in and out
 * are different blocks. Always 0. */
ErrorCode AESGCMEncryptBlock(uint8_t* counter, uint8_t* out, const uint8_t* w, int32_t Nk,
                             const uint8_t* in, const uint8_t* H, uint8_t* X);
ErrorCode AESGCMEncryptBlockTable(uint8_t* counter, uint8_t* out, const uint8_t* w, int32_t Nk,
                                  const uint8_t* in, uint8_t* X, const uint8_t* table);
ErrorCode AESGCMDecryptBlock(uint8_t* counter, uint8_t* out, const uint8_t* w, int32_t Nk,
                             const uint8_t* in, const uint8_t* H, uint8_t* X);
ErrorCode AESGCMDecryptBlockTable(uint8_t* counter, uint8_t* out, const uint8_t* w, int32_t Nk,
                                  const uint8_t* in, uint8_t* X, const uint8_t* table);

/* The block step over len bytes of whole blocks; in and out may be the same
 * buffer. -210 when len is not a multiple of 16, before anything is touched. */
ErrorCode AESGCMEncryptBlocks(const uint8_t* in, uint32_t len, uint8_t* out, const uint8_t* w,
                              int32_t Nk, uint8_t* X, uint8_t* counter, const uint8_t* H);
ErrorCode AESGCMEncryptBlocksTable(const uint8_t* in, uint32_t len, uint8_t* out, const uint8_t* w,
                                   int32_t Nk, uint8_t* X, uint8_t* counter, const uint8_t* table);
ErrorCode AESGCMDecryptBlocks(const uint8_t* in, uint32_t len, uint8_t* out, const uint8_t* w,
                              int32_t Nk, uint8_t* X, uint8_t* counter, const uint8_t* H);
ErrorCode AESGCMDecryptBlocksTable(const uint8_t* in, uint32_t len, uint8_t* out, const uint8_t* w,
                                   int32_t Nk, uint8_t* X, uint8_t* counter, const uint8_t* table);

/* The leftmost nbits bits of src into dst as ceil(nbits / 8) bytes, the low
 * bits of a partial last byte zero; no other byte of dst is written. src and
 * dst may be the same block. 0; -204 (nothing written) when nbits > 128. */
ErrorCode TruncateBits(uint32_t nbits, const uint8_t* src, uint8_t* dst);
/* 1 if bit i is set, else 0; bit i is in byte i / 8, counted from that byte's
 * most significant bit (HighFirst) or least significant bit (LowFirst). */
uint8_t TestBitHighFirst(const uint8_t* data, uint32_t i);
uint8_t TestBitLowFirst(const uint8_t* data, uint32_t i);
/* The block moved one bit towards byte 15 in place; the last bit drops out.
 * Always 0. */
ErrorCode BlockShiftRight1(uint8_t* block);
/* out := in moved one bit towards byte 0; the first bit drops out. out may be
 * in. Always 0. */
ErrorCode BlockShiftLeft1(const uint8_t* in, uint8_t* out);

#ifdef __cplusplus
}
#endif

#endif
