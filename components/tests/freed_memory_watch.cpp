// The hooks behind FreedBlocksHolding. Without the address sanitizer, free
// itself is replaced (passing on to the C library's own) and operator delete
// goes through it; under the sanitizer, whose allocator owns free, its free
// hook sees each block before the block is released.
#include "components/tests/freed_memory_watch.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

#include "components/MiscObj.h"

namespace {
// Points at the caller's patterns only while FreedBlocksHolding runs; it is null at all other
// times, which makes each hook return without scanning.
const std::vector<std::vector<uint8_t>>* gPatterns = nullptr;
// Count of matching blocks, reset to zero at the start of each FreedBlocksHolding.
int gFound = 0;

// A block counts once even when several patterns occur in it: the return after the first hit stops
// a second count.
void Scan(const void* p, size_t size) noexcept {
    if (p == nullptr || gPatterns == nullptr)
        return;
    const auto* bytes = static_cast<const uint8_t*>(p);
    for (const auto& pattern : *gPatterns) {
        // std::search returns the end only when the pattern is absent; an empty pattern matches at
        // the start of any block that has bytes.
        if (std::search(bytes, bytes + size, pattern.begin(), pattern.end()) != bytes + size) {
            ++gFound;
            return;
        }
    }
}
}  // namespace

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void*);

namespace {
void OnMalloc(const volatile void*, size_t) {}
// The sanitizer passes only the pointer, so the block's size is asked of its allocator before
// scanning.
void OnFree(const volatile void* p) {
    if (p != nullptr && gPatterns != nullptr)
        Scan(const_cast<const void*>(p), __sanitizer_get_allocated_size(p));
}
// Initialising this namespace-scope constant makes the install call run during static
// initialisation, so the hooks are in place before any test runs.
const int kHooksInstalled = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
}  // namespace
#else
extern "C" void __libc_free(void* p);

// Scans the block's usable size, which can exceed what was requested, and only then hands the
// block to the C library's own free.
extern "C" void free(void* p) noexcept {
    if (p != nullptr && gPatterns != nullptr)
        Scan(p, malloc_usable_size(p));
    __libc_free(p);
}
#endif

// new and delete are routed through malloc and free so that blocks released by delete pass through
// the replaced free or the sanitizer's free hook; a request of zero asks malloc for one byte.
void* operator new(size_t n) {
    if (void* p = std::malloc(n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

int FreedBlocksHolding(const std::vector<std::vector<uint8_t>>& patterns,
                       const std::function<void()>& action) {
    gFound = 0;
    gPatterns = &patterns;
    // If action throws, the pattern pointer is cleared before the exception goes on, so later
    // frees are not scanned against a list that may be gone.
    try {
        action();
    } catch (...) {
        gPatterns = nullptr;
        throw;
    }
    gPatterns = nullptr;
    return gFound;
}

// Copies the code units as stored, two bytes each; on a little-endian machine "AB" gives 41 00 42
// 00.
std::vector<uint8_t> Utf16Bytes(const UnicodeString& text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    return {bytes, bytes + text.size() * sizeof(char16_t)};
}

// Keeps only the low byte of each unit, so U+20AC gives AC.
std::vector<uint8_t> LowBytes(const UnicodeString& text) {
    std::vector<uint8_t> bytes;
    for (char16_t c : text) bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}

// One raw form plus two forms for each of the five formats gives 11 patterns, each cut to at most
// 12 bytes.
std::vector<std::vector<uint8_t>> SecretForms(const std::vector<uint8_t>& secret) {
    constexpr size_t kPrefix = 12;
    std::vector<std::vector<uint8_t>> forms;
    const auto add = [&forms](std::vector<uint8_t> form) {
        if (form.size() > kPrefix)
            form.resize(kPrefix);
        forms.push_back(std::move(form));
    };
    add(secret);
    for (TConvertType format : {TConvertType::base64, TConvertType::hexa, TConvertType::base64url,
                                TConvertType::base32, TConvertType::raw}) {
        const UnicodeString text =
            TConvert(format).CharToFormat(secret.data(), static_cast<int32_t>(secret.size()));
        add(LowBytes(text));
        add(Utf16Bytes(text));
    }
    return forms;
}
