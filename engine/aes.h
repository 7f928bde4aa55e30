/* The AES block cipher (FIPS-197): key expansion, forward and inverse cipher
 * of one 16-byte block, and the round steps they are built from. Byte-oriented
 * and table-driven; not constant-time. */
#ifndef TALVOR_ENGINE_AES_H
#define TALVOR_ENGINE_AES_H

#include <stdint.h>

#include "engine/errors.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t AESBlock[16];
/* 4 x (Nk + 7) words of 4 bytes, always 240 bytes whatever the key length. */
typedef uint8_t AESKeySchedule[240];
/* Row r, column c at position 4r + c. */
typedef uint8_t AESState[16];

extern const uint8_t AESSBox[256];
extern const uint8_t AESInvSBox[256];
extern const uint8_t AESMul2[256];
extern const uint8_t AESMul3[256];
extern const uint8_t AESMul9[256];
extern const uint8_t AESMul11[256];
extern const uint8_t AESMul13[256];
extern const uint8_t AESMul14[256];

/* Fills words 0 .. 4(Nk + 7) - 1 of w from 4 Nk key bytes; Nk is 4, 6 or 8.
 * Always 0. */
ErrorCode AESKeyExpansion(const uint8_t* key, uint8_t* w, uint32_t Nk);
/* out := Cipher(in) / InvCipher(in); in and out may be the same block. Always 0. */
ErrorCode AESCipher(const uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk);
ErrorCode AESInvCipher(const uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk);

void AESBytesToState(const uint8_t* in, uint8_t* state);
void AESStateToBytes(const uint8_t* state, uint8_t* out);
ErrorCode AESAddRoundKey(uint8_t* state, const uint8_t* w, int32_t index);
void AESSubBytes(uint8_t* state);
void AESInvSubBytes(uint8_t* state);
void AESShiftRows(uint8_t* state);
void AESInvShiftRows(uint8_t* state);
void AESMixColumns(uint8_t* state);
void AESInvMixColumns(uint8_t* state);
void AESSubWord(uint8_t* word);
void AESRotWord(uint8_t* word);
uint8_t AESXtime(uint8_t a);
uint8_t AESXtimePower(uint8_t a, uint32_t n);
uint8_t AESRcon(int32_t i, uint8_t* word);
uint8_t GF256Multiply(uint8_t a, uint8_t b);

#ifdef __cplusplus
}
#endif

#endif
