// The engine's allocation shim: one place for zero-filled allocation and the
// wipe of key material.
#include "engine/alloc.h"

#include <cstdlib>
#include <cstring>

extern "C" void* EngineAllocZero(size_t n) {
    // calloc(0) may return NULL; one byte keeps "NULL means failure" true.
    return std::calloc(n == 0 ? 1 : n, 1);
}

extern "C" void EngineFree(void* p) {
    std::free(p);
}

extern "C" void SecureWipe(void* p, size_t n) {
    if (p != nullptr)
        explicit_bzero(p, n);
}
