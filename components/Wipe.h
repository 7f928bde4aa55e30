// Wiping secrets (keys, clear text) where they lie before their memory is
// released, and a guard that does it when a scope ends, however it ends.
#pragma once

#include "engine/alloc.h"
#include "runtime/Memory.h"
#include "runtime/UnicodeString.h"

// Overwrites the characters in place; the string keeps its length.
inline void Wipe(UnicodeString& text) {
    SecureWipe(text.data(), text.size() * sizeof(char16_t));
}

inline void Wipe(TPlainBuffer& buffer) {
    SecureWipe(buffer.Data(), buffer.Size());
}

inline void Wipe(TBytes& bytes) {
    SecureWipe(bytes.data(), bytes.size());
}

// Wipes what it watches as it is when the scope ends.
template <typename T>
class TWipeOnExit {
  public:
    explicit TWipeOnExit(T& target) noexcept : FTarget(target) {}
    ~TWipeOnExit() { Wipe(FTarget); }
    TWipeOnExit(const TWipeOnExit&) = delete;
    TWipeOnExit& operator=(const TWipeOnExit&) = delete;

  private:
    T& FTarget;
};
