/* AES-GCM (NIST SP 800-38D) of whole files, with the AAD read from a file and
 * the tag kept in a file of its own. Paths are NUL-terminated; an empty
 * aadPath means no AAD, a null one is an error.
 *
 * Layouts: the explicit-IV ciphertext file is C alone (as long as the
 * plaintext); the random-IV file is the 12-byte IV followed by C; the tag file
 * holds the first tagBits / 8 bytes of the tag (0 to 7 bits: empty). The
 * decryptions read at most 16 bytes of the tag file and compare the first
 * tagBits / 8 of them in constant time; missing bytes count as zero.
 *
 * Files are read and written in chunks of 16,000,000 bytes through two
 * buffers allocated for the call; above 100,000 bytes of input (the stored IV
 * included) GHASH of the text runs on a 64 KiB table built for the call. H and
 * the table are wiped before every return that follows the key-size test.
 * Sizes and bit counts are 64-bit.
 *
 * Results, in the order the tests are made:
 *   -201 a path, the key or (where present) the IV is null: nothing touched;
 *   -204 tagBits above 128: nothing touched;
 *   -202 explicit IV: the IV copy cannot be allocated or ivBits is below 8;
 *   -12  random IV: the IV cannot be drawn; nothing opened;
 *   -203 the input, then the second file (encryptions: the output;
 *        decryptions: the tag file), then the third file cannot be opened;
 *        what was opened is closed (an encryption whose tag file fails leaves
 *        an empty output file); a file to be created that names the input,
 *        the AAD file, the tag file of a decryption or the other output
 *        counts as one that cannot be opened, so nothing is lost;
 *   -206 keyBits not 128, 192 or 256: the created files stay empty;
 *   -202 a chunk buffer or the table cannot be allocated;
 *   -203 the AAD file cannot be opened or read;
 *   -210 the text is longer than one key and IV may cover (2^32 - 2 blocks),
 *        refused before any of it is processed;
 *   -203 a read of the input, the stored IV or the tag file fails, or a write
 *        of the output or the tag fails or falls short; the files keep what
 *        was written until then;
 *   -200 decryptions: the tag differs; the output file holds the whole
 *        plaintext, which must be discarded.
 * An ivBits that is not a multiple of 8 takes ceil(ivBits / 8) bytes of iv,
 * the bits beyond ivBits as zero. A stored-IV input shorter than 12 bytes
 * starts the IV with the bytes present, the rest zero, and has an empty text. */
#ifndef TALVOR_ENGINE_GCM_FILE_H
#define TALVOR_ENGINE_GCM_FILE_H

#include <stdint.h>

#include "engine/errors.h"

#ifdef __cplusplus
extern "C" {
#endif

ErrorCode AESGCMEncryptFile(const char* inPath, const char* aadPath, const char* outPath,
                            const uint8_t* key, int32_t keyBits, const uint8_t* iv, uint32_t ivBits,
                            const char* tagPath, uint32_t tagBits);
ErrorCode AESGCMEncryptFileRandomIV(const char* inPath, const char* aadPath, const char* outPath,
                                    const uint8_t* key, int32_t keyBits, const char* tagPath,
                                    uint32_t tagBits);
ErrorCode AESGCMDecryptFile(const char* inPath, const char* aadPath, const char* outPath,
                            const uint8_t* key, int32_t keyBits, const uint8_t* iv, uint32_t ivBits,
                            const char* tagPath, uint32_t tagBits);
ErrorCode AESGCMDecryptFileStoredIV(const char* inPath, const char* aadPath, const char* outPath,
                                    const uint8_t* key, int32_t keyBits, const char* tagPath,
                                    uint32_t tagBits);

#ifdef __cplusplus
}
#endif

#endif
