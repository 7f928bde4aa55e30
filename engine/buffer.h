/* Encryption and decryption of a whole byte buffer in one call, with AES-128,
 * -192 or -256 in ECB, CBC, OFB or CTR mode and optional PKCS#7 padding.
 *
 * Buffer layout (output of encryption, input of decryption), with no header,
 * length field or tag:
 *   [16-byte IV]   when a random IV is drawn (encryption) or the IV is in the
 *                  text (decryption); never in ECB
 *   ciphertext     16 bytes per block of clear text
 *   [pad block]    PKCS#7 only: the last partial block padded, or sixteen 0x10
 *                  bytes when the clear text is whole blocks (0 bytes included)
 * The chain of the first block is the IV, drawn or given. The layout equals
 * the whole-file layout of file.h for the same key, mode, IV and padding.
 *
 * Output size of encryption, which the caller gives `out` (len = clear text):
 *   PKCS#7: (len / 16 + 1) * 16, plus 16 with a drawn IV
 *   none:   len, plus 16 with a drawn IV
 * Decryption writes at most len bytes, or len - 16 with the IV in the text.
 *
 * Flags (ivRandom, ivInText, pkcs7) are bytes; any non-zero value means yes.
 * keyBits is 128, 192 or 256. `msg`/`in` and `out` must not overlap.
 * The key is expanded on every call; nothing is allocated. */
#ifndef TALVOR_ENGINE_BUFFER_H
#define TALVOR_ENGINE_BUFFER_H

#include <stdint.h>

#include "engine/errors.h"
#include "engine/modes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results, in the order they are tested:
 *   -211 no padding and len not a multiple of 16 (tested before the null
 *        tests), or an output length that does not fit in 32 bits
 *   -201 msg, out or key null; then iv null when the IV is to come from it
 *   -12  the random generator failed (ivRandom, not ECB); out untouched
 *   -206 keyBits not 128, 192 or 256; a drawn IV is already in out
 *   -201 outLen null
 *   -209 mode outside 0..3, found at the first block; a drawn IV stays in out
 *   0    success; the output length is stored through outLen
 * On failure nothing is stored through outLen. */
ErrorCode AESEncryptBuffer(const uint8_t* msg, uint32_t len, uint8_t* out, uint32_t* outLen,
                           const uint8_t* key, int32_t keyBits, uint8_t ivRandom, const uint8_t* iv,
                           uint8_t pkcs7, AESMode mode);

/* AESEncryptBuffer over the bytes of the NUL-terminated str, without its NUL;
 * -201 first when str is null. */
ErrorCode AESEncryptString(const char* str, uint8_t* out, uint32_t* outLen, const uint8_t* key,
                           int32_t keyBits, uint8_t ivRandom, const uint8_t* iv, uint8_t pkcs7,
                           AESMode mode);

/* Results, in the order they are tested:
 *   -207 len not a multiple of 16 and mode not CTR
 *   -201 in, out or key null; then iv null when the IV is to come from it
 *   -212 IV in the text, mode not ECB, and len below 16
 *   -207 PKCS#7 and a data part (after the IV) that is not whole blocks,
 *        which no encryption produces (CTR otherwise accepts any length)
 *   -206 keyBits not 128, 192 or 256
 *   -201 PKCS#7, at least one data block, and outLen null
 *   -209 mode outside 0..3, found at the first block
 *   -208 PKCS#7 and a last decrypted byte above 16; earlier blocks stay in out
 *   0    success
 * Only the last byte of the padding is examined: 0 keeps the whole block,
 * 1..16 remove that many bytes. With PKCS#7 the clear-text length is stored
 * through outLen; without padding nothing is stored (the caller knows it:
 * len, or len - 16 with the IV in the text), and a last partial CTR block of
 * r bytes gives r bytes. With PKCS#7 and no data block at all, nothing is
 * written or stored and the result is 0. */
ErrorCode AESDecryptBuffer(const uint8_t* in, uint32_t len, uint8_t* out, uint32_t* outLen,
                           const uint8_t* key, int32_t keyBits, uint8_t ivInText, const uint8_t* iv,
                           uint8_t pkcs7, AESMode mode);

/* AESDecryptBuffer with a private length that is dropped. */
ErrorCode AESDecryptBufferNoLen(const uint8_t* in, uint32_t len, uint8_t* out, const uint8_t* key,
                                int32_t keyBits, uint8_t ivInText, const uint8_t* iv, uint8_t pkcs7,
                                AESMode mode);

#ifdef __cplusplus
}
#endif

#endif
