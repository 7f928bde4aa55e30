// Plain allocation over malloc/free, with a failure seam for tests.
#include "runtime/Memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "runtime/Exception.h"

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

void* PlainAlloc(size_t n) noexcept {
    if (!AllocationAllowed())
        return nullptr;
    // malloc(0) may return NULL; one byte keeps "nullptr means failure" true.
    return std::malloc(n == 0 ? 1 : n);
}

void PlainFree(void* p) noexcept {
    std::free(p);
}

void PlainAllocFailAfter(int32_t successes) noexcept {
    allocationsLeft.store(successes);
}

TPlainBuffer TPlainBuffer::Allocate(size_t n) {
    if (n == SIZE_MAX)
        throw EOutOfMemory();
    TPlainBuffer buffer;
    buffer.FData.reset(static_cast<uint8_t*>(PlainAlloc(n + 1)));
    if (!buffer.FData)
        throw EOutOfMemory();
    buffer.FData[n] = 0;
    buffer.FSize = n;
    return buffer;
}

TPlainBuffer TPlainBuffer::CopyOf(const uint8_t* data, size_t n) {
    TPlainBuffer buffer = Allocate(n);
    if (n > 0)
        std::memcpy(buffer.Data(), data, n);
    return buffer;
}

uint8_t* TPlainBuffer::Release() noexcept {
    FSize = 0;
    return FData.release();
}
