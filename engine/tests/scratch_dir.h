// Test support: a private temporary directory per test (test cases run in
// parallel processes) and whole-file read/write helpers.
#ifndef TALVOR_ENGINE_TESTS_SCRATCH_DIR_H
#define TALVOR_ENGINE_TESTS_SCRATCH_DIR_H

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace talvor::test {

// Gives each test its own fresh temporary directory, created with mkdtemp and removed with its
// contents when the ScratchDir object is destroyed. Path builds file names inside it, and
// ReadWholeFile and WriteWholeFile move whole binary files to and from byte vectors, throwing on
// failure.
class ScratchDir {
  public:
    ScratchDir() {
        // mkdtemp replaces the XXXXXX in the buffer in place, so the pattern is kept in a writable
        // string.
        std::string pattern = (std::filesystem::temp_directory_path() / "talvor-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    std::string Path(const std::string& name) const { return (root_ / name).string(); }

  private:
    std::filesystem::path root_;
};

inline std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // The stream check comes after the write, so it catches both a failed open and a failed write.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

}  // namespace talvor::test

#endif
