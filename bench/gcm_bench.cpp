// GHASH products (bitwise and table), the table build, AES-GCM buffer
// encryption, and AES-GCM of a 256 MiB file, each next to OpenSSL's AES-GCM
// in the same run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/fileio.h"
#include "engine/tests/test_support.h"

namespace {

// Fixed seeds give the same bytes on every run. The engine and OpenSSL benchmarks share seeds 3 to
// 6, so paired rows work on identical keys, IVs, AAD and data.
std::vector<uint8_t> RandomBytesFor(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    return talvor::test::RandomVector(rng, n);
}

// One GHASH step, X := (X xor block) * H, bitwise and through the table.
void BM_GHASHUpdate(benchmark::State& state) {
    // x is updated in place, so each step depends on the previous result and iterations cannot
    // overlap.
    auto x = RandomBytesFor(16, 1);
    auto h = RandomBytesFor(16, 2);
    auto block = RandomBytesFor(16, 3);
    for (auto _ : state) {
        GHASHUpdate(h.data(), block.data(), x.data());
        benchmark::DoNotOptimize(x.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GHASHUpdate);

void BM_GHASHUpdateTable(benchmark::State& state) {
    auto x = RandomBytesFor(16, 1);
    auto h = RandomBytesFor(16, 2);
    auto block = RandomBytesFor(16, 3);
    // The table is built once outside the loop; its cost is measured on its own by
    // BM_GHASHBuildTable.
    std::vector<uint8_t> table(kGHASHTableSize);
    GHASHBuildTable(h.data(), table.data());
    for (auto _ : state) {
        // The table form takes (block, x, table), not the (h, block, x) order of the bitwise form,
        // because the table replaces H.
        GHASHUpdateTable(block.data(), x.data(), table.data());
        benchmark::DoNotOptimize(x.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GHASHUpdateTable);

void BM_GHASHBuildTable(benchmark::State& state) {
    auto h = RandomBytesFor(16, 2);
    std::vector<uint8_t> table(kGHASHTableSize);
    for (auto _ : state) {
        // No items are set, so this row reports only the time per build.
        GHASHBuildTable(h.data(), table.data());
        benchmark::DoNotOptimize(table.data());
    }
}
BENCHMARK(BM_GHASHBuildTable);

// OpenSSL's GHASH alone: AES-GCM over AAD only, per 16-byte block.
void BM_OpenSslGhashBlock(benchmark::State& state) {
    // OpenSSL offers no public GHASH call; an AAD-only update runs GHASH alone. 16 KiB of AAD is
    // 1024 blocks, counted as items, so per-item time compares with one GHASHUpdate call. The init
    // inside the loop is spread over those blocks.
    auto key = RandomBytesFor(16, 3);
    auto iv = RandomBytesFor(12, 4);
    auto aad = RandomBytesFor(16 * 1024, 5);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    for (auto _ : state) {
        EVP_EncryptInit_ex(ctx, EVP_aes_128_gcm(), nullptr, key.data(), iv.data());
        EVP_EncryptUpdate(ctx, nullptr, &len, aad.data(), static_cast<int>(aad.size()));
        benchmark::DoNotOptimize(len);
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_OpenSslGhashBlock);

void BM_AESGCMEncryptBuffer(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    auto key = RandomBytesFor(16, 3);
    auto iv = RandomBytesFor(12, 4);
    auto aad = RandomBytesFor(16, 5);
    auto plain = RandomBytesFor(n, 6);
    std::vector<uint8_t> out(n), tag(16);
    for (auto _ : state) {
        // Lengths here are in bits: 128-bit AAD is the 16 bytes made above, a 96-bit IV is 12
        // bytes, and the key and tag are 128 bits. Sizes run 64 bytes, 1 KiB and 1 MiB.
        AESGCMEncryptBuffer(plain.data(), static_cast<uint32_t>(n), aad.data(), 128, out.data(),
                            key.data(), 128, iv.data(), 96, tag.data(), 128);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_AESGCMEncryptBuffer)->Arg(64)->Arg(1024)->Arg(1 << 20);

void BM_OpenSslGcmEncrypt(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    auto key = RandomBytesFor(16, 3);
    auto iv = RandomBytesFor(12, 4);
    auto aad = RandomBytesFor(16, 5);
    auto plain = RandomBytesFor(n, 6);
    std::vector<uint8_t> out(n), tag(16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    for (auto _ : state) {
        // Each iteration does a full message, as one buffer call does: init, 16 bytes of AAD, the
        // data, final, and the 16-byte tag. GCM's final writes no data, so its output pointer can
        // be null.
        EVP_EncryptInit_ex(ctx, EVP_aes_128_gcm(), nullptr, key.data(), iv.data());
        EVP_EncryptUpdate(ctx, nullptr, &len, aad.data(), 16);
        EVP_EncryptUpdate(ctx, out.data(), &len, plain.data(), static_cast<int>(n));
        EVP_EncryptFinal_ex(ctx, nullptr, &len);
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_OpenSslGcmEncrypt)->Arg(64)->Arg(1024)->Arg(1 << 20);

// A 256 MiB input file, made once for the file benchmarks.
constexpr size_t kFileBytes = size_t{256} << 20;

class FileFixture {
  public:
    // The same 1 MiB random chunk (seed 7) is written 256 times, giving 256 MiB. The file is made
    // on the first Files() call.
    FileFixture() {
        std::ofstream out(In(), std::ios::binary);
        std::vector<uint8_t> chunk = RandomBytesFor(size_t{1} << 20, 7);
        for (size_t done = 0; done < kFileBytes; done += chunk.size())
            out.write(reinterpret_cast<const char*>(chunk.data()),
                      static_cast<std::streamsize>(chunk.size()));
    }
    std::string In() const { return dir_.Path("plain.bin"); }
    std::string Out() const { return dir_.Path("cipher.bin"); }
    std::string Tag() const { return dir_.Path("cipher.tag"); }

  private:
    talvor::test::ScratchDir dir_;
};

// Built once on first use and shared by all three file benchmarks; In, Out and Tag name files in
// its scratch directory.
FileFixture& Files() {
    static FileFixture files;
    return files;
}

void BM_AESGCMEncryptFile256MiB(benchmark::State& state) {
    auto key = RandomBytesFor(32, 3);
    auto iv = RandomBytesFor(12, 4);
    // The first call builds the fixture, so writing the 256 MiB input stays outside the timed
    // loop.
    Files();  // the input is made before the clock runs
    for (auto _ : state) {
        ErrorCode status =
            AESGCMEncryptFile(Files().In().c_str(), "", Files().Out().c_str(), key.data(), 256,
                              iv.data(), 96, Files().Tag().c_str(), 128);
        if (status != kErrSuccess)
            state.SkipWithError("AESGCMEncryptFile failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
// A fixed two passes, since each pass reads and writes a 256 MiB file.
BENCHMARK(BM_AESGCMEncryptFile256MiB)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_AESGCMDecryptFile256MiB(benchmark::State& state) {
    auto key = RandomBytesFor(32, 3);
    auto iv = RandomBytesFor(12, 4);
    // Encrypts once, untimed, with the same seeded key and IV, so the ciphertext and tag match
    // what the decryption expects.
    AESGCMEncryptFile(Files().In().c_str(), "", Files().Out().c_str(), key.data(), 256, iv.data(),
                      96, Files().Tag().c_str(), 128);
    // Decryption writes to a separate file, so cipher.bin stays intact across iterations.
    const std::string back = Files().Out() + ".back";
    for (auto _ : state) {
        ErrorCode status = AESGCMDecryptFile(Files().Out().c_str(), "", back.c_str(), key.data(),
                                             256, iv.data(), 96, Files().Tag().c_str(), 128);
        if (status != kErrSuccess)
            state.SkipWithError("AESGCMDecryptFile failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_AESGCMDecryptFile256MiB)->Unit(benchmark::kMillisecond)->Iterations(2);

// OpenSSL's AES-256-GCM over the same file through the same descriptor layer
// and chunk size.
void BM_OpenSslGcmEncryptFile256MiB(benchmark::State& state) {
    auto key = RandomBytesFor(32, 3);
    auto iv = RandomBytesFor(12, 4);
    // GCM output is as long as its input, so the output buffer needs no spare block, unlike the
    // CBC runs.
    std::vector<uint8_t> in(kFileChunkSize), out(kFileChunkSize), tag(16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int fin = FileOpenRead(Files().In().c_str());
        int fout = FileCreate(Files().Out().c_str());
        int ftag = FileCreate(Files().Tag().c_str());
        int len = 0;
        // Re-initialising with the same key and IV restarts the GCM state for each pass over the
        // file.
        EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), iv.data());
        for (;;) {
            int64_t n = FileReadFull(fin, in.data(), in.size());
            if (n <= 0)
                break;
            EVP_EncryptUpdate(ctx, out.data(), &len, in.data(), static_cast<int>(n));
            FileWriteFull(fout, out.data(), static_cast<size_t>(len));
            // A short read marks the end of the file, as in the engine's chunk loop; a zero-byte
            // read ends an exact multiple.
            if (n < static_cast<int64_t>(in.size()))
                break;
        }
        EVP_EncryptFinal_ex(ctx, nullptr, &len);
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
        // The 16-byte tag goes to its own file, the same layout AESGCMEncryptFile is given above.
        FileWriteFull(ftag, tag.data(), tag.size());
        FileClose(fin);
        FileClose(fout);
        FileClose(ftag);
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_OpenSslGcmEncryptFile256MiB)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
