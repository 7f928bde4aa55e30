/* Talvor's native crypto engine: the one header to include.
 *
 * Naming: functions are named after what they do in mixed case (AESCipher,
 * AESEncryptBuffer, HexaToChar); all have C linkage and compile as C.
 *
 * Outputs: the caller sizes every output buffer. Codecs write no NUL and
 * report no length; buffer functions report the output length through an
 * out-parameter.
 *
 * Aliasing: the block ciphers and XorBlock accept out == in; the single-block
 * mode functions need three different blocks; the runs over blocks accept
 * out == in. Other functions take distinct buffers unless their header says so.
 *
 * Results: every function that can fail returns an ErrorCode (errors.h):
 * 0 on success, otherwise the code of the first failing step. The cipher,
 * XOR and GF(2^128) steps always return 0. Engine functions never throw and
 * keep no state between calls.
 *
 * Side channels: the byte-table AES and the GHASH multiplication table are
 * not constant-time; tag comparisons are. */
#ifndef TALVOR_ENGINE_ENGINE_H
#define TALVOR_ENGINE_ENGINE_H

#include "engine/aes.h"
#include "engine/buffer.h"
#include "engine/cmac.h"
#include "engine/codecs.h"
#include "engine/errors.h"
#include "engine/file.h"
#include "engine/gcm_buffer.h"
#include "engine/gcm_file.h"
#include "engine/ghash.h"
#include "engine/modes.h"
#include "engine/random.h"

#endif
