// The runtime's plain allocation (not zero-filled, nullptr on failure, never
// throws) and its release, the owning buffer type for blocks handed to
// callers, and the counted byte array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The runtime's dynamic array of bytes: its length travels with it.
using TBytes = std::vector<uint8_t>;

// n bytes with unspecified content, or nullptr when memory is short.
void* PlainAlloc(size_t n) noexcept;
// Releases a block from PlainAlloc; nullptr is allowed.
void PlainFree(void* p) noexcept;
// Test seam: let the next `successes` plain allocations succeed, then fail
// every later one until called again with a negative value (never fail).
void PlainAllocFailAfter(int32_t successes) noexcept;

struct TPlainFree {
    void operator()(void* p) const noexcept { PlainFree(p); }
};

// An owned block from the plain allocation: Size() content bytes at Data(),
// then one 0 byte that no length counts (so Data() is also a C string when
// the content holds no 0). Released with PlainFree when dropped.
class TPlainBuffer {
  public:
    TPlainBuffer() = default;
    // Room for n content bytes (content unspecified) and the terminating 0;
    // raises EOutOfMemory when the plain allocation fails.
    static TPlainBuffer Allocate(size_t n);
    // A copy of n bytes followed by the terminating 0.
    static TPlainBuffer CopyOf(const uint8_t* data, size_t n);

    uint8_t* Data() noexcept { return FData.get(); }
    const uint8_t* Data() const noexcept { return FData.get(); }
    size_t Size() const noexcept { return FSize; }
    explicit operator bool() const noexcept { return FData != nullptr; }
    // Hands the block over; the receiver releases it with PlainFree.
    uint8_t* Release() noexcept;

  private:
    std::unique_ptr<uint8_t[], TPlainFree> FData;
    size_t FSize = 0;
};
