/* AES-CMAC (SP 800-38B; for 128-bit keys the same as RFC 4493) over a file, a
 * NUL-terminated string or a byte buffer, with 128-, 192- or 256-bit keys and
 * a tag of tagBits bits, and the matching verifications.
 *
 * The tag is SP 800-38B's T = MSB_tagBits(C_n) for every key size and message
 * length. Blocks are folded the moment they are complete; a message that ends
 * on a block boundary has its last fold undone with the inverse cipher and
 * redone with K1, so no block is held back while reading.
 *
 * Tag buffer: ceil(tagBits / 8) bytes, left-aligned, the low bits of a partial
 * last byte zero; only those bytes are written, and only on success.
 * Any tagBits from 0 to 128 is accepted (SP 800-38B advises at least 64).
 * Verification compares the first tagBits / 8 whole bytes, in constant time;
 * the tagBits % 8 bits of a partial last byte are not compared, so a tag of
 * fewer than 8 bits verifies against anything.
 *
 * A file is read in chunks of 16,000,000 bytes through one buffer; a read that
 * fails ends the computation with -203, like a file that cannot be opened. */
#ifndef TALVOR_ENGINE_CMAC_H
#define TALVOR_ENGINE_CMAC_H

#include <stdint.h>

#include "engine/errors.h"

#ifdef __cplusplus
extern "C" {
#endif

/* K1 and K2 of SP 800-38B for the 4 Nk key bytes (the key is expanded here).
 * Always 0. */
ErrorCode CMACSubkeys(const uint8_t* key, int32_t Nk, uint8_t* K1, uint8_t* K2);
/* state := E_K(state XOR block). Always 0. */
ErrorCode AESCMACBlock(const uint8_t* block, uint8_t* state, const uint8_t* w, int32_t Nk);
/* AESCMACBlock for each 16-byte block of in; -210 (nothing done) when len is
 * not a multiple of 16. */
ErrorCode AESCMACBlocks(const uint8_t* in, uint32_t len, uint8_t* state, const uint8_t* w,
                        int32_t Nk);

/* Tags. Results in the order they are tested:
 *   AESCMACBuffer/String: -201 (msg, tag, key null), -204 (tagBits > 128),
 *                         -206 (keyBits not 128, 192 or 256), 0
 *   AESCMACFile:          -201 (path, tag, key null), -204, -203 (cannot be
 *                         opened), -206, -202 (chunk buffer), -203 (a read
 *                         fails), 0 */
ErrorCode AESCMACFile(const char* path, const uint8_t* key, int32_t keyBits, uint8_t* tag,
                      uint32_t tagBits);
ErrorCode AESCMACString(const char* msg, const uint8_t* key, int32_t keyBits, uint8_t* tag,
                        uint32_t tagBits);
ErrorCode AESCMACBuffer(const uint8_t* msg, uint32_t len, const uint8_t* key, int32_t keyBits,
                        uint8_t* tag, uint32_t tagBits);

/* Verifications: 0 when tag matches, -205 when it does not.
 *   AESCMACVerifyFile:   -201 (path, key, tag null), -202 (no tag buffer,
 *                        which includes tagBits 0), then AESCMACFile's codes
 *   AESCMACVerifyString/Buffer: -201 (msg, key, tag null), then the codes of
 *                        AESCMACString/AESCMACBuffer */
ErrorCode AESCMACVerifyFile(const char* path, const uint8_t* key, int32_t keyBits,
                            const uint8_t* tag, uint32_t tagBits);
ErrorCode AESCMACVerifyString(const char* msg, const uint8_t* key, int32_t keyBits,
                              const uint8_t* tag, uint32_t tagBits);
ErrorCode AESCMACVerifyBuffer(const uint8_t* msg, uint32_t len, const uint8_t* key, int32_t keyBits,
                              const uint8_t* tag, uint32_t tagBits);

/* Shifts the block right one bit, then XORs 0x87 into byte 0 when bit 7 of
 * byte 15 was clear before the shift. Always 0. */
ErrorCode BlockShiftRightReduce(uint8_t* block);
/* BlockShiftRightReduce count times; 0 leaves the block unchanged. Always 0. */
ErrorCode BlockShiftRightReduceRepeat(uint8_t* block, uint32_t count);

#ifdef __cplusplus
}
#endif

#endif
