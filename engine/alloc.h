/* The engine's single allocation shim and its wipe helper.
 * Every engine allocation goes through EngineAllocZero so that tests can make
 * allocation fail at a chosen point and check each function's -2 / -202 path. */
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

/* Test seam: let the next `successes` allocations succeed, then fail every
 * later one until called again with a negative value (never fail). */
void EngineAllocFailAfter(int32_t successes);

#ifdef __cplusplus
}
#endif

#endif
