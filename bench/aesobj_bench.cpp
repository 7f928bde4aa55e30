// Throughput of the AES component's file operations on a 64 MiB file, next
// to OpenSSL encrypting the same file the same way (CBC, AES-256, random IV
// in front, PKCS#7, 160000-byte chunks) and next to the engine's raw block
// run over the same bytes in memory. The gap to the raw run is what I/O,
// copies and progress reporting cost.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "components/AESObj.h"
#include "engine/aes.h"
#include "engine/modes.h"
#include "engine/tests/test_support.h"

namespace {
constexpr size_t kFileSize = 64u << 20;
constexpr size_t kChunk = 160000;
const UnicodeString kKey = u"9f4c2e7a05b3d86c4a9e07f2c5d83b6e";

// The shared input: a 64 MiB file of random bytes and its encryption, in a
// directory of their own, removed at exit.
struct Files {
    talvor::test::ScratchDir dir;
    std::vector<uint8_t> clear;
    Files() {
        clear.resize(kFileSize);
        std::mt19937_64 generator(1);
        for (auto& b : clear) b = static_cast<uint8_t>(generator());
        std::ofstream(Path("clear"), std::ios::binary)
            .write(reinterpret_cast<const char*>(clear.data()),
                   static_cast<std::streamsize>(kFileSize));
        MakeAES()->EncryptFileW(File("clear"), File("cipher"));
    }
    std::string Path(const char* name) const { return dir.Path(name); }
    UnicodeString File(const char* name) const { return Utf8ToUnicodeLenient(Path(name)); }

    static std::unique_ptr<TAESEncryption> MakeAES() {
        auto aes = std::make_unique<TAESEncryption>();
        aes->SetKeyLength(TAESKeyLength::kl256);
        aes->SetKey(kKey);
        return aes;
    }
};

Files& Shared() {
    static Files files;
    return files;
}

std::vector<uint8_t> KeyBytes() {
    return std::vector<uint8_t>(kKey.begin(), kKey.end());
}

void BM_EncryptFileW(benchmark::State& state) {
    Files& files = Shared();
    auto aes = Files::MakeAES();
    for (auto _ : state) aes->EncryptFileW(files.File("clear"), files.File("out"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_DecryptFileW(benchmark::State& state) {
    Files& files = Shared();
    auto aes = Files::MakeAES();
    for (auto _ : state) {
        if (aes->DecryptFileW(files.File("cipher"), files.File("out")) != 0) {
            state.SkipWithError("bad padding");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// OpenSSL over the same files, in the same chunks and layout.
void OpenSSLFile(benchmark::State& state, bool encrypt) {
    Files& files = Shared();
    const std::vector<uint8_t> key = KeyBytes();
    std::vector<uint8_t> in(kChunk), out(kChunk + 16);
    for (auto _ : state) {
        std::unique_ptr<std::FILE, decltype(&std::fclose)> source(
            std::fopen(files.Path(encrypt ? "clear" : "cipher").c_str(), "rb"), std::fclose);
        std::unique_ptr<std::FILE, decltype(&std::fclose)> target(
            std::fopen(files.Path("out").c_str(), "wb"), std::fclose);
        uint8_t iv[16];
        if (encrypt) {
            RAND_bytes(iv, sizeof iv);
            std::fwrite(iv, 1, sizeof iv, target.get());
        } else if (std::fread(iv, 1, sizeof iv, source.get()) != sizeof iv) {
            state.SkipWithError("short input");
        }
        std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
        EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv, encrypt ? 1 : 0);
        int n = 0;
        size_t got;
        while ((got = std::fread(in.data(), 1, kChunk, source.get())) > 0) {
            EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(got));
            std::fwrite(out.data(), 1, static_cast<size_t>(n), target.get());
        }
        if (EVP_CipherFinal_ex(ctx.get(), out.data(), &n) != 1)
            state.SkipWithError("final");
        std::fwrite(out.data(), 1, static_cast<size_t>(n), target.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_OpenSSL_EncryptFile(benchmark::State& state) {
    OpenSSLFile(state, true);
}
void BM_OpenSSL_DecryptFile(benchmark::State& state) {
    OpenSSLFile(state, false);
}

// The engine's block run over the same bytes, already in memory.
void EngineBlocks(benchmark::State& state, bool encrypt) {
    Files& files = Shared();
    const std::vector<uint8_t> key = KeyBytes();
    AESKeySchedule w;
    AESKeyExpansion(key.data(), w, 8);
    std::vector<uint8_t> out(kFileSize);
    for (auto _ : state) {
        uint8_t chain[16] = {};
        const ErrorCode code =
            encrypt ? AESEncryptBlocks(files.clear.data(), static_cast<uint32_t>(kFileSize),
                                       out.data(), w, 8, chain, kModeCBC)
                    : AESDecryptBlocks(files.clear.data(), static_cast<uint32_t>(kFileSize),
                                       out.data(), w, 8, chain, kModeCBC);
        if (code != 0)
            state.SkipWithError("block run failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_Engine_EncryptBlocks(benchmark::State& state) {
    EngineBlocks(state, true);
}
void BM_Engine_DecryptBlocks(benchmark::State& state) {
    EngineBlocks(state, false);
}
}  // namespace

// The byte-table cipher takes seconds per pass over 64 MiB: a few passes each.
BENCHMARK(BM_EncryptFileW)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Engine_EncryptBlocks)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenSSL_EncryptFile)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_DecryptFileW)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Engine_DecryptBlocks)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenSSL_DecryptFile)->Unit(benchmark::kMillisecond)->MinTime(3);

BENCHMARK_MAIN();
