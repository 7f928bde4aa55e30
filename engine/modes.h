/* Block modes of SP 800-38A (ECB, CBC, OFB, CTR) one block at a time, their
 * dispatchers and runs over whole blocks, and the small block helpers used
 * across the engine (XOR, counter increment, PKCS#7 padding of a block). */
#ifndef TALVOR_ENGINE_MODES_H
#define TALVOR_ENGINE_MODES_H

#include <stdint.h>

#include "engine/aes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The engine's mode numbers, in the order of the components' TAESType. */
typedef int32_t AESMode;
enum { kModeECB = 0, kModeCBC = 1, kModeOFB = 2, kModeCTR = 3 };

/* Single blocks: in, out and chain are three different blocks. The chain (IV,
 * last ciphertext/keystream block, or CTR counter) is updated in place. */
ErrorCode AESEncryptBlockECB(const uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk);
ErrorCode AESDecryptBlockECB(const uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk);
/* Overwrites `in` with in XOR chain before encrypting it. */
ErrorCode AESEncryptBlockCBC(uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk,
                             uint8_t* chain);
ErrorCode AESDecryptBlockCBC(const uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk,
                             uint8_t* chain);
ErrorCode AESEncryptBlockOFB(const uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk,
                             uint8_t* chain);
ErrorCode AESDecryptBlockOFB(const uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk,
                             uint8_t* chain);
ErrorCode AESEncryptBlockCTR(const uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk,
                             uint8_t* counter);
ErrorCode AESDecryptBlockCTR(const uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk,
                             uint8_t* counter);

/* The mode's function of the same direction; -209 for a mode outside 0..3. */
ErrorCode AESEncryptBlockMode(uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk,
                              uint8_t* chain, AESMode mode);
ErrorCode AESDecryptBlockMode(uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk,
                              uint8_t* chain, AESMode mode);

/* Every block of in into out (out may equal in; in is never modified).
 * -210 when len is not a multiple of 16, before anything is touched. */
ErrorCode AESEncryptBlocks(const uint8_t* in, uint32_t len, uint8_t* out, const uint8_t* w,
                           int32_t Nk, uint8_t* chain, AESMode mode);
ErrorCode AESDecryptBlocks(const uint8_t* in, uint32_t len, uint8_t* out, const uint8_t* w,
                           int32_t Nk, uint8_t* chain, AESMode mode);

/* out[i] := a[i] XOR b[i]; out may be a or b. Always 0. */
ErrorCode XorBlock(const uint8_t* a, const uint8_t* b, uint8_t* out);
/* Big-endian 128-bit increment, wrapping modulo 2^128. Always 0. */
ErrorCode AESIncrementCounter(uint8_t* counter);
/* Bytes n..15 := 16 - n; n >= 16 changes nothing. Always 0. */
ErrorCode PKCS7PadBlock(uint8_t* block, uint32_t n);

#ifdef __cplusplus
}
#endif

#endif
