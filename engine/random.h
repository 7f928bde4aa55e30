/* Random bytes from the kernel's CSPRNG. Two entry points that behave alike:
 * the components call RandomBytes, the engine's random-IV functions call
 * RandomBytesAlt. */
#ifndef TALVOR_ENGINE_RANDOM_H
#define TALVOR_ENGINE_RANDOM_H

#include <stdint.h>

#include "engine/errors.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Fills count bytes of buffer; 0, or -12 on any failure of the provider. */
ErrorCode RandomBytes(uint32_t count, uint8_t* buffer);
ErrorCode RandomBytesAlt(uint32_t count, uint8_t* buffer);

#ifdef __cplusplus
}
#endif

#endif
