/* Failure switches for the test programs. They are not part of the engine
 * library: the test programs link failure_seams.cpp and route the engine's
 * allocation and random-byte entry points through it with the linker's
 * --wrap option (see engine/CMakeLists.txt). */
#ifndef TALVOR_ENGINE_TESTS_FAILURE_SEAMS_H
#define TALVOR_ENGINE_TESTS_FAILURE_SEAMS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Let the next `successes` engine allocations succeed, then fail every later
 * one until called again with a negative value (never fail). */
void EngineAllocFailAfter(int32_t successes);

/* While set to 1, the random-byte provider fails with -12 and leaves the
 * buffer untouched. */
void RandomSetFailureForTesting(uint8_t fail);

#ifdef __cplusplus
}
#endif

#endif
