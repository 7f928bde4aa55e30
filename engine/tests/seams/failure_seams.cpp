// The test programs' stand-ins for the engine's allocation and random-byte
// entry points: each asks its switch, then calls the engine's own function.
#include "engine/tests/seams/failure_seams.h"

#include <atomic>
#include <cstddef>

#include "engine/errors.h"

// The linker resolves __real_X to the engine's X and the engine's calls of X
// to __wrap_X.
extern "C" {
void* __real_EngineAllocZero(size_t n);
ErrorCode __real_RandomBytes(uint32_t count, uint8_t* buffer);
ErrorCode __real_RandomBytesAlt(uint32_t count, uint8_t* buffer);
}

namespace {
// Negative: never fail. Otherwise the number of allocations still allowed.
std::atomic<int32_t> allocationsLeft{-1};
std::atomic<bool> randomFails{false};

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

extern "C" void EngineAllocFailAfter(int32_t successes) {
    allocationsLeft.store(successes);
}

extern "C" void RandomSetFailureForTesting(uint8_t fail) {
    randomFails.store(fail != 0);
}

extern "C" void* __wrap_EngineAllocZero(size_t n) {
    return AllocationAllowed() ? __real_EngineAllocZero(n) : nullptr;
}

extern "C" ErrorCode __wrap_RandomBytes(uint32_t count, uint8_t* buffer) {
    return randomFails.load() ? kErrRandom : __real_RandomBytes(count, buffer);
}

extern "C" ErrorCode __wrap_RandomBytesAlt(uint32_t count, uint8_t* buffer) {
    return randomFails.load() ? kErrRandom : __real_RandomBytesAlt(count, buffer);
}
