/* Whole-file encryption: one file into another, by path, with AES-128, -192 or
 * -256 in ECB, CBC, OFB or CTR mode and optional PKCS#7 padding.
 *
 * File layout: exactly the buffer layout of buffer.h ([16-byte IV], the
 * ciphertext blocks, [PKCS#7 block]), with no header, length or tag. One
 * chain runs through the whole file, so the result does not depend on the
 * chunk size and equals AESEncryptBuffer's output for the same arguments.
 *
 * The input is read and the output written in chunks of 16,000,000 bytes
 * through two buffers of that size per call; sizes are 64-bit, so files of
 * any size the system allows are handled with bounded memory. The output is
 * created (mode 0600) or truncated when it is opened, so a failure after that
 * leaves it empty or holding what was written before. Both files are closed
 * and both buffers released on every return.
 *
 * Flags (ivRandom, ivInFile, pkcs7) are bytes; any non-zero value means yes.
 * `iv` (16 bytes) is used when the IV is neither drawn nor in the file. */
#ifndef TALVOR_ENGINE_FILE_H
#define TALVOR_ENGINE_FILE_H

#include <stdint.h>

#include "engine/errors.h"
#include "engine/modes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results, in the order they are tested, and what the output file holds:
 *   -201 inPath, outPath or key null                      output untouched
 *   -203 the input or the output cannot be opened, or both
 *        paths name the same file                         output untouched
 *   -203 the input size cannot be taken                   created, empty
 *   -211 no padding and an input size not a multiple of 16 created, empty
 *   -12  the random generator failed (ivRandom, not ECB)   created, empty
 *   -201 iv null when the IV is to come from it           created, empty
 *   -206 keyBits not 128, 192 or 256                      empty or the IV
 *   -202 a chunk buffer cannot be allocated               empty or the IV
 *   -209 mode outside 0..3 (found at the first block)     empty or the IV
 *   -210 no padding and a final part that is not whole blocks (the input
 *        grew while it was read)                          what was written
 *   -203 a read fails, or a write fails or is cut short   what was written
 *   0    success */
ErrorCode AESEncryptFile(const char* inPath, const char* outPath, const uint8_t* key,
                         int32_t keyBits, uint8_t ivRandom, const uint8_t* iv, uint8_t pkcs7,
                         AESMode mode);

/* Results, in the order they are tested, and what the output file holds:
 *   -201 inPath, outPath or key null                      output untouched
 *   -206 keyBits not 128, 192 or 256 (before any file)    output untouched
 *   -203 the input or the output cannot be opened, or both
 *        paths name the same file                         output untouched
 *   -203 the input size cannot be taken                   created, empty
 *   -211 no padding, mode not CTR, and an input size not a multiple of 16
 *                                                         created, empty
 *   -212 IV in the file, mode not ECB, input below 16 bytes created, empty
 *   -203 the IV cannot be read in full                    created, empty
 *   -201 iv null when the IV is to come from it           created, empty
 *   -207 PKCS#7 and a data part (after the IV) that is empty or not whole
 *        blocks, which no encryption produces             created, empty
 *   -202 a chunk buffer cannot be allocated               created, empty
 *   -209 mode outside 0..3 (found at the first block)     created, empty
 *   -210 no padding and a final part that is not whole blocks (a CTR file
 *        whose size is not a multiple of 16)              earlier chunks
 *   -208 PKCS#7 and a last decrypted byte above 16        all but the final block
 *   -203 a read fails, or a write fails or is cut short   what was written
 *   0    success
 * Only the last byte of the padding is examined, as in AESDecryptBuffer. */
ErrorCode AESDecryptFile(const char* inPath, const char* outPath, const uint8_t* key,
                         int32_t keyBits, uint8_t ivInFile, const uint8_t* iv, uint8_t pkcs7,
                         AESMode mode);

#ifdef __cplusplus
}
#endif

#endif
