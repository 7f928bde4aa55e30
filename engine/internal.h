// Internal to the engine (C++ only, not part of engine.h): small pieces shared
// by the functions that take a raw key or work on files, so that every path
// releases what it took.
#ifndef TALVOR_ENGINE_INTERNAL_H
#define TALVOR_ENGINE_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "engine/aes.h"
#include "engine/alloc.h"
#include "engine/fileio.h"

namespace talvor::engine {

// Nk (key length in 32-bit words) for 128, 192 or 256 bits; 0 for any other.
inline int32_t NkFromKeyBits(int32_t keyBits) {
    switch (keyBits) {
        case 128:
            return 4;
        case 192:
            return 6;
        case 256:
            return 8;
        default:
            return 0;
    }
}

// An expanded key that is wiped when it goes out of scope.
struct WipedKeySchedule {
    AESKeySchedule w{};
    WipedKeySchedule() = default;
    WipedKeySchedule(const WipedKeySchedule&) = delete;
    WipedKeySchedule& operator=(const WipedKeySchedule&) = delete;
    ~WipedKeySchedule() { SecureWipe(w, sizeof w); }
};

// Equality of n bytes in time that depends on n only, for tag comparisons.
inline bool ConstantTimeEqual(const uint8_t* a, const uint8_t* b, size_t n) {
    uint8_t difference = 0;
    for (size_t i = 0; i < n; ++i) difference |= static_cast<uint8_t>(a[i] ^ b[i]);
    return difference == 0;
}

// A file descriptor closed when it goes out of scope; -1 means none.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { FileClose(fd_); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

  private:
    int fd_;
};

// A block from EngineAllocZero released when it goes out of scope.
class EngineBuffer {
  public:
    explicit EngineBuffer(size_t size) : data_(static_cast<uint8_t*>(EngineAllocZero(size))) {}
    EngineBuffer(const EngineBuffer&) = delete;
    EngineBuffer& operator=(const EngineBuffer&) = delete;
    ~EngineBuffer() { EngineFree(data_); }
    uint8_t* get() const { return data_; }
    bool valid() const { return data_ != nullptr; }

  private:
    uint8_t* data_;
};

}  // namespace talvor::engine

#endif
