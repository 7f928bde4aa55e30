// The block cipher and the mode runs next to OpenSSL's EVP on the same work:
// one block per call (key schedule ready), and runs over a 16 KiB buffer per
// mode and key length. Items are blocks, so items_per_second compares a run's
// per-block cost with the single-block figures. For steady figures on a busy
// machine: --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
// and read the time column of the _min rows.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/aes.h"
#include "engine/modes.h"
#include "engine/tests/aes_oracle.h"

namespace {

using talvor::test::OracleCipher;

constexpr int kBlockBytes = 16;
constexpr uint32_t kRunBytes = 16 * 1024;

struct Key {
    uint8_t bytes[32];
    AESKeySchedule w;
    int32_t Nk;
    explicit Key(int64_t bits) : Nk(static_cast<int32_t>(bits / 32)) {
        for (int i = 0; i < 32; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
        AESKeyExpansion(bytes, w, static_cast<uint32_t>(Nk));
    }
};

// Single block: the block is transformed in place so every call depends on
// the previous one, for us and for OpenSSL alike.
template <ErrorCode (*Step)(const uint8_t*, uint8_t*, const uint8_t*, int32_t)>
void TalvorSingleBlock(benchmark::State& state) {
    Key key(state.range(0));
    uint8_t block[kBlockBytes] = {};
    for (auto _ : state) {
        Step(block, block, key.w, key.Nk);
        benchmark::DoNotOptimize(block);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_AESCipher(benchmark::State& state) {
    TalvorSingleBlock<AESCipher>(state);
}
void BM_AESInvCipher(benchmark::State& state) {
    TalvorSingleBlock<AESInvCipher>(state);
}

void OpenSslSingleBlock(benchmark::State& state, int encrypt) {
    Key key(state.range(0));
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, OracleCipher(32 * key.Nk, kModeECB), nullptr, key.bytes, nullptr,
                      encrypt);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    uint8_t block[kBlockBytes] = {};
    int len = 0;
    for (auto _ : state) {
        EVP_CipherUpdate(ctx, block, &len, block, kBlockBytes);
        benchmark::DoNotOptimize(block);
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetItemsProcessed(state.iterations());
}

void BM_OpenSSL_EncryptBlock(benchmark::State& state) {
    OpenSslSingleBlock(state, 1);
}
void BM_OpenSSL_DecryptBlock(benchmark::State& state) {
    OpenSslSingleBlock(state, 0);
}

// Runs: args are mode and key bits.
void SetRunCounters(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * kRunBytes);
    state.SetItemsProcessed(state.iterations() * (kRunBytes / kBlockBytes));
}

template <ErrorCode (*Run)(const uint8_t*, uint32_t, uint8_t*, const uint8_t*, int32_t, uint8_t*,
                           AESMode)>
void TalvorRun(benchmark::State& state) {
    const auto mode = static_cast<AESMode>(state.range(0));
    Key key(state.range(1));
    std::vector<uint8_t> buffer(kRunBytes, 0x3c);
    uint8_t chain[kBlockBytes] = {};
    for (auto _ : state) {
        Run(buffer.data(), kRunBytes, buffer.data(), key.w, key.Nk, chain, mode);
        benchmark::ClobberMemory();
    }
    SetRunCounters(state);
}

void BM_AESEncryptBlocks(benchmark::State& state) {
    TalvorRun<AESEncryptBlocks>(state);
}
void BM_AESDecryptBlocks(benchmark::State& state) {
    TalvorRun<AESDecryptBlocks>(state);
}

void OpenSslRun(benchmark::State& state, int encrypt) {
    const auto mode = static_cast<AESMode>(state.range(0));
    Key key(state.range(1));
    uint8_t iv[kBlockBytes] = {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, OracleCipher(32 * key.Nk, mode), nullptr, key.bytes,
                      mode == kModeECB ? nullptr : iv, encrypt);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    std::vector<uint8_t> buffer(kRunBytes, 0x3c);
    int len = 0;
    for (auto _ : state) {
        EVP_CipherUpdate(ctx, buffer.data(), &len, buffer.data(), static_cast<int>(kRunBytes));
        benchmark::ClobberMemory();
    }
    EVP_CIPHER_CTX_free(ctx);
    SetRunCounters(state);
}

void BM_OpenSSL_EncryptRun(benchmark::State& state) {
    OpenSslRun(state, 1);
}
void BM_OpenSSL_DecryptRun(benchmark::State& state) {
    OpenSslRun(state, 0);
}

// On a shared machine the fastest repetition is the steadiest figure; run
// with --benchmark_repetitions=N to get it beside the mean and median.
void WithMin(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

void KeyBits(benchmark::internal::Benchmark* b) {
    WithMin(b);
    b->ArgName("bits")->Arg(128)->Arg(192)->Arg(256);
}

void ModesAndKeyBits(benchmark::internal::Benchmark* b) {
    WithMin(b);
    b->ArgNames({"mode", "bits"});
    for (int64_t mode : {kModeECB, kModeCBC, kModeOFB, kModeCTR})
        for (int64_t bits : {128, 192, 256}) b->Args({mode, bits});
}

BENCHMARK(BM_AESCipher)->Apply(KeyBits);
BENCHMARK(BM_AESInvCipher)->Apply(KeyBits);
BENCHMARK(BM_OpenSSL_EncryptBlock)->Apply(KeyBits);
BENCHMARK(BM_OpenSSL_DecryptBlock)->Apply(KeyBits);
BENCHMARK(BM_AESEncryptBlocks)->Apply(ModesAndKeyBits);
BENCHMARK(BM_OpenSSL_EncryptRun)->Apply(ModesAndKeyBits);
BENCHMARK(BM_AESDecryptBlocks)->Apply(ModesAndKeyBits);
BENCHMARK(BM_OpenSSL_DecryptRun)->Apply(ModesAndKeyBits);

}  // namespace

BENCHMARK_MAIN();
