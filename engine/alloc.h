/* The engine's single allocation shim and its wipe helper.
 * Every engine allocation goes through EngineAllocZero, one place that the
 * test programs can make fail at a chosen point to check each function's
 * -2 / -202 path. */
#ifndef TALVOR_ENGINE_ALLOC_H
#define TALVOR_ENGINE_ALLOC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Zero-filled block of n bytes (n may be 0), or NULL on failure. */
void* EngineAllocZero(size_t n);
/* Releases a block from EngineAllocZero; NULL is allowed. */
void EngineFree(void* p);
/* Overwrites n bytes with zeros in a way the optimiser cannot drop. */
void SecureWipe(void* p, size_t n);

#ifdef __cplusplus
}
#endif

#endif
