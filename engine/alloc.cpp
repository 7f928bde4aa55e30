// The engine's allocation shim: one place for zero-filled allocation, its
// failure seam for tests, and the wipe of key material.
#include "engine/alloc.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
// Negative: never fail. Otherwise the number of allocations still allowed.
std::atomic<int32_t> allocationsLeft{-1};

bool AllocationAllowed() {
    int32_t left = allocationsLeft.load();
    while (left >= 0) {
        if (left == 0)
            return false;
        if (allocationsLeft.compare_exchange_weak(left, left - 1))
            return true;
    }
    return true;
}
}  // namespace

extern "C" void* EngineAllocZero(size_t n) {
    if (!AllocationAllowed())
        return nullptr;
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

extern "C" void EngineAllocFailAfter(int32_t successes) {
    allocationsLeft.store(successes);
}
