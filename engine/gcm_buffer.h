/* AES-GCM (NIST SP 800-38D) of data held in memory: string variants (data and
 * AAD as NUL-terminated texts, the data ending at its first NUL) and buffer
 * variants (lengths given; AAD length in bits). The IV is given by the caller
 * (ivBits), or drawn at random (12 bytes written in front of the ciphertext)
 * and read back from the front of the input by the stored-IV decryptions. The
 * tag always travels in its own buffer: encryptions write tagBits / 8 bytes,
 * decryptions compare that many bytes in constant time (a tagBits below 8
 * compares nothing). GHASH is always the bitwise product.
 *
 * Output sizes (n: the text length, m: a stored-IV input's length): given-IV
 * encryption n bytes; random-IV encryption 12 + n; string decryption n + 1
 * (text and NUL); buffer decryption n; stored-IV decryption m - 12 (+ 1 for
 * the NUL of the string variant). The caller sizes the output. Given-IV
 * variants accept output == input; otherwise input and output must not
 * overlap.
 *
 * Checks, in order, each returning at once with nothing written:
 *   -201 a pointer is null (an empty AAD still needs a pointer);
 *   -204 tagBits above 128;
 *   given IV:  -202 the IV copy cannot be allocated or ivBits is below 8;
 *   random IV: -12  the random source fails;
 *   -206 keyBits not 128, 192 or 256;
 *   stored IV: -212 the input is shorter than its 12 IV bytes;
 *   -210 the text is longer than one key and IV may cover (2^32 - 2 blocks).
 * Decryptions return -200 when the tag differs; the plaintext has then
 * already been written to the output and must be discarded.
 *
 * An IV whose ivBits is not a multiple of 8 is read as ceil(ivBits / 8)
 * bytes, the bits beyond ivBits taken as zero (the standard's zero padding).
 * The buffer variants hash the first aadBits / 8 bytes of the AAD while the
 * length block carries aadBits unchanged. Bit lengths are counted in 64 bits. */
#ifndef TALVOR_ENGINE_GCM_BUFFER_H
#define TALVOR_ENGINE_GCM_BUFFER_H

#include <stdint.h>

#include "engine/errors.h"

#ifdef __cplusplus
extern "C" {
#endif

ErrorCode AESGCMEncryptString(const char* plaintext, const char* aad, uint8_t* output,
                              const uint8_t* key, int32_t keyBits, const uint8_t* iv,
                              uint32_t ivBits, uint8_t* tag, uint32_t tagBits);
ErrorCode AESGCMEncryptStringRandomIV(const char* plaintext, const char* aad, uint8_t* output,
                                      const uint8_t* key, int32_t keyBits, uint8_t* tag,
                                      uint32_t tagBits);
ErrorCode AESGCMEncryptBuffer(const uint8_t* plaintext, uint32_t plaintextLength,
                              const uint8_t* aad, uint32_t aadBits, uint8_t* output,
                              const uint8_t* key, int32_t keyBits, const uint8_t* iv,
                              uint32_t ivBits, uint8_t* tag, uint32_t tagBits);
ErrorCode AESGCMEncryptBufferRandomIV(const uint8_t* plaintext, uint32_t plaintextLength,
                                      const uint8_t* aad, uint32_t aadBits, uint8_t* output,
                                      const uint8_t* key, int32_t keyBits, uint8_t* tag,
                                      uint32_t tagBits);
ErrorCode AESGCMDecryptString(const uint8_t* ciphertext, uint32_t ciphertextLength, const char* aad,
                              char* output, const uint8_t* key, int32_t keyBits, const uint8_t* iv,
                              uint32_t ivBits, const uint8_t* tag, uint32_t tagBits);
ErrorCode AESGCMDecryptStringStoredIV(const uint8_t* input, uint32_t inputLength, const char* aad,
                                      char* output, const uint8_t* key, int32_t keyBits,
                                      const uint8_t* tag, uint32_t tagBits);
ErrorCode AESGCMDecryptBuffer(const uint8_t* ciphertext, uint32_t ciphertextLength,
                              const uint8_t* aad, uint32_t aadBits, uint8_t* output,
                              const uint8_t* key, int32_t keyBits, const uint8_t* iv,
                              uint32_t ivBits, const uint8_t* tag, uint32_t tagBits);
ErrorCode AESGCMDecryptBufferStoredIV(const uint8_t* input, uint32_t inputLength,
                                      const uint8_t* aad, uint32_t aadBits, uint8_t* output,
                                      const uint8_t* key, int32_t keyBits, const uint8_t* tag,
                                      uint32_t tagBits);

#ifdef __cplusplus
}
#endif

#endif
