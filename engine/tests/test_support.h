// Support shared by the engine tests (and the benchmarks, which use its
// random bytes and scratch directory): byte vectors from hex, text and
// seeded random numbers, bit counts, and a private temporary directory per
// test (test cases run in parallel processes) with whole-file read and write.
#ifndef TALVOR_ENGINE_TESTS_TEST_SUPPORT_H
#define TALVOR_ENGINE_TESTS_TEST_SUPPORT_H

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace talvor::test {

using Bytes = std::vector<uint8_t>;

// Hex digits, spaces between them allowed. data() is never null, even for "":
// the engine refuses null input.
inline Bytes Hex(const std::string& text) {
    Bytes bytes;
    bytes.reserve(text.size() / 2 + 1);
    std::string digits;
    for (char ch : text)
        if (ch != ' ')
            digits += ch;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

// n bytes from a seeded generator, so a failure reproduces; data() is never
// null, even when empty.
inline Bytes RandomVector(std::mt19937& rng, size_t n) {
    Bytes v;
    v.reserve(n + 1);
    v.resize(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

inline Bytes BytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The 16 bytes of the block at p.
inline Bytes Block(const uint8_t* p) {
    return Bytes(p, p + 16);
}

// A pointer that is never null, also for an empty vector (the engine refuses
// null pointers even for empty data).
inline const uint8_t* Ptr(const Bytes& bytes) {
    static const uint8_t kNothing = 0;
    return bytes.empty() ? &kNothing : bytes.data();
}

inline int32_t KeyBits(const Bytes& key) {
    return static_cast<int32_t>(8 * key.size());
}

inline uint32_t BitsOf(const Bytes& bytes) {
    return static_cast<uint32_t>(8 * bytes.size());
}

// A fresh directory of its own, removed with everything in it at the end.
class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "talvor-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    std::string Path(const std::string& name) const { return (root_ / name).string(); }

  private:
    std::filesystem::path root_;
};

inline Bytes ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteWholeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

}  // namespace talvor::test

#endif
