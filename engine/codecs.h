/* Text codecs: bytes to and from hexadecimal (base16), base32, base64 and
 * base64url text (RFC 4648), and the blank stripping the group decoders use.
 *
 * Sizes: the caller sizes every output. Encoders write 2n (hexadecimal),
 * 8 * ceil(n / 5) (base32) or 4 * ceil(n / 3) (base64, base64url) characters,
 * "=" completed, upper-case hexadecimal; no NUL. Decoders write the decoded
 * bytes of a NUL-terminated text; no NUL. A decoder's output is written only
 * on success, in one copy at the end.
 *
 * Leniencies of the decoders: blanks (bytes that are at most 0x21 as signed
 * 8-bit numbers, so also 0x80 to 0xFF) are dropped anywhere; a character in
 * a decode table's range but outside its alphabet decodes as 0; the number of
 * bytes of the last group follows from the "=" tests alone; the bits that
 * complete the last character are not checked. HexaToChar skips every
 * non-digit and accepts an odd number of digits (the last byte's low half is
 * then 0). Base32 accepts upper-case letters only.
 *
 * Results: 0; kErrCodecMalloc (-2) when a work buffer cannot be obtained;
 * kErrBase64 (-18) / kErrBase32 (-19) when the blank-free text is not a whole
 * number of groups or a used character lies above the table ("z" / "Z").
 * Pointers are not tested. */
#ifndef TALVOR_ENGINE_CODECS_H
#define TALVOR_ENGINE_CODECS_H

#include <stdint.h>

#include "engine/errors.h"

#ifdef __cplusplus
extern "C" {
#endif

ErrorCode CharToHexa(const uint8_t* bytes, uint32_t n, char* output);
ErrorCode CharToBase32(const uint8_t* bytes, uint32_t n, char* output);
ErrorCode CharToBase64(const uint8_t* bytes, uint32_t n, char* output);
ErrorCode CharToBase64url(const uint8_t* bytes, uint32_t n, char* output);

/* Writes ceil(d / 2) bytes, d being the number of hexadecimal digits. Always 0. */
ErrorCode HexaToChar(const char* text, uint8_t* output);
ErrorCode Base32ToChar(const char* text, uint8_t* output);
ErrorCode Base64ToChar(const char* text, uint8_t* output);
ErrorCode Base64urlToChar(const char* text, uint8_t* output);

/* Writes the source's non-blank bytes and a NUL into destination, after
 * zeroing destination's current text. destination must hold the kept bytes
 * plus one and at least as many bytes as its current text; it may be source. */
ErrorCode StripBlanks(const char* source, char* destination);

#ifdef __cplusplus
}
#endif

#endif
