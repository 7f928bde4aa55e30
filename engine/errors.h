/* Status codes of the engine and the routine that turns them into messages.
 * 0 is success; every failure is negative. The values are part of the
 * external contract (callers and stored results compare against them). */
#ifndef TALVOR_ENGINE_ERRORS_H
#define TALVOR_ENGINE_ERRORS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t ErrorCode;

enum {
    kErrSuccess = 0,
    kErrCodecMalloc = -2,    /* a codec's work buffer cannot be obtained */
    kErrRandom = -12,        /* the system random provider failed */
    kErrHexa = -16,          /* in the message table only */
    kErrRandom2 = -17,       /* in the message table only */
    kErrBase64 = -18,        /* text is not base64 or base64url */
    kErrBase32 = -19,        /* text is not base32 */
    kErrGcmTag = -200,       /* GCM tag mismatch */
    kErrNullPointer = -201,  /* a required pointer argument is null */
    kErrMalloc = -202,       /* an allocation failed */
    kErrFile = -203,         /* a file cannot be opened, read or written */
    kErrTagLength = -204,    /* tag length above 128 bits */
    kErrCmacTag = -205,      /* CMAC tag mismatch */
    kErrKeySize = -206,      /* key size not 128, 192 or 256 bits */
    kErrCipherLength = -207, /* cipher text length not a multiple of 16 */
    kErrPadding = -208,      /* bad padding byte */
    kErrMode = -209,         /* mode number outside 0 to 3 */
    kErrBlockLength = -210,  /* run length not a multiple of 16 */
    kErrClearLength = -211,  /* no padding and clear text not whole blocks */
    kErrIvInInput = -212     /* IV to be read from an input shorter than 16 bytes */
};

/* ErrorCodeMessage always writes exactly this many bytes. */
enum { kErrorMessageSize = 2000 };

/* Writes the message of `code` into `message`, which must hold at least
 * kErrorMessageSize bytes: "error : " and the code's text, or "unknown error!"
 * for a code the table lacks, then zero bytes up to the 2000th. Every code
 * yields a message; a NULL `message` is left alone. */
void ErrorCodeMessage(ErrorCode code, char* message);

#ifdef __cplusplus
}
#endif

#endif
