// Whole-file encryption of a 256 MiB file: the engine's AESEncryptFile and
// AESDecryptFile next to OpenSSL's EVP doing the same work through the same
// 16,000,000-byte chunks, in the same run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/fileio.h"
#include "engine/tests/test_support.h"

namespace {

// 256 MiB is a whole number of 16-byte blocks, so CTR leaves no partial block and CBC with PKCS#7
// adds one full padding block.
constexpr int64_t kFileSize = int64_t{256} << 20;
// One 32-byte key serves every key length; EVP_aes_128_ctr reads only its first 16 bytes.
const uint8_t kKey[32] = {0x60, 0x3d, 0xeb, 0x10, 0x15, 0xca, 0x71, 0xbe, 0x2b, 0x73, 0xae,
                          0xf0, 0x85, 0x7d, 0x77, 0x81, 0x1f, 0x35, 0x2c, 0x07, 0x3b, 0x61,
                          0x08, 0xd7, 0x2d, 0x98, 0x10, 0xa3, 0x09, 0x14, 0xdf, 0xf4};
const uint8_t kIv[16] = {0xf0, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7,
                         0xf8, 0xf9, 0xfa, 0xfb, 0xfc, 0xfd, 0xfe, 0xff};

// Paths set once by MakeFiles before any benchmark runs. Every benchmark writes to out and
// overwrites the previous one's result.
struct Files {
    std::string clear, sealedCbc, sealedCtr, out;
};
Files files;

// Writes 256 MiB in 1 MiB pieces (2^17 words of 8 bytes, so 256 pieces) from a fixed seed, so
// every run encrypts the same bytes. It then seals the CBC and CTR inputs with the engine.
void MakeFiles(const talvor::test::ScratchDir& dir) {
    files.clear = dir.Path("clear");
    files.sealedCbc = dir.Path("sealed-cbc");
    files.sealedCtr = dir.Path("sealed-ctr");
    files.out = dir.Path("out");
    std::mt19937_64 rng(1);
    std::vector<uint64_t> chunk(1 << 17);
    std::ofstream clear(files.clear, std::ios::binary);
    for (int64_t done = 0; done < kFileSize; done += int64_t(chunk.size() * 8)) {
        for (auto& word : chunk) word = rng();
        clear.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(chunk.size() * 8));
    }
    clear.close();
    // A failure here throws before any benchmark runs, so none of them measures work on a missing
    // or partial file.
    if (AESEncryptFile(files.clear.c_str(), files.sealedCbc.c_str(), kKey, 256, 0, kIv, 1,
                       kModeCBC) != 0 ||
        AESEncryptFile(files.clear.c_str(), files.sealedCtr.c_str(), kKey, 128, 0, kIv, 0,
                       kModeCTR) != 0)
        throw std::runtime_error("preparing the sealed files failed");
}

// OpenSSL doing what AESEncryptFile/AESDecryptFile do: read a chunk, run the
// cipher over it, write it, with PKCS#7 at the end when asked.
bool OpenSslFile(const std::string& in, const std::string& out, const EVP_CIPHER* cipher,
                 bool encrypt, bool pkcs7) {
    // Opening failures make ok false before the loop. The loop and the final step are then
    // skipped, and false is returned.
    const int input = FileOpenRead(in.c_str());
    const int output = FileCreate(out.c_str());
    std::vector<uint8_t> source(kFileChunkSize);
    // Sixteen spare bytes cover what EVP can emit beyond the input in one update, up to a block
    // held back from earlier.
    std::vector<uint8_t> sink(kFileChunkSize + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    bool ok = input >= 0 && output >= 0 &&
              EVP_CipherInit_ex(ctx, cipher, nullptr, kKey, kIv, encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, pkcs7 ? 1 : 0) == 1;
    while (ok) {
        const int64_t got = FileReadFull(input, source.data(), source.size());
        int produced = 0;
        ok = got >= 0 &&
             EVP_CipherUpdate(ctx, sink.data(), &produced, source.data(), static_cast<int>(got)) ==
                 1 &&
             FileWriteFull(output, sink.data(), static_cast<size_t>(produced)) == 0;
        // A read shorter than a chunk marks the end of the input. A file that is an exact multiple
        // of the chunk takes one more pass that reads 0 bytes and updates with nothing.
        if (got < static_cast<int64_t>(source.size()))
            break;
    }
    int finished = 0;
    // The final step writes the PKCS#7 block when encrypting, or checks and strips it when
    // decrypting. It is skipped once ok is false.
    ok = ok && EVP_CipherFinal_ex(ctx, sink.data(), &finished) == 1 &&
         FileWriteFull(output, sink.data(), static_cast<size_t>(finished)) == 0;
    EVP_CIPHER_CTX_free(ctx);
    FileClose(input);
    FileClose(output);
    return ok;
}

// Peak resident memory of the process so far: the engine runs first, so its
// rows show that a 256 MiB file costs only the two chunk buffers.
double PeakResidentMiB() {
    // ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives MiB. The peak never falls, so
    // each row shows the highest use of all rows run so far.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// ok is accumulated with &= over every iteration, so one failed pass marks the whole row as an
// error.
void Report(benchmark::State& state, bool ok) {
    if (!ok)
        state.SkipWithError("operation failed");
    state.SetBytesProcessed(state.iterations() * kFileSize);
    state.counters["peak_rss_MiB"] = PeakResidentMiB();
}

void EngineEncryptCbc256(benchmark::State& state) {
    bool ok = true;
    for (auto _ : state)
        ok &= AESEncryptFile(files.clear.c_str(), files.out.c_str(), kKey, 256, 0, kIv, 1,
                             kModeCBC) == 0;
    Report(state, ok);
}

void EngineDecryptCbc256(benchmark::State& state) {
    bool ok = true;
    for (auto _ : state)
        ok &= AESDecryptFile(files.sealedCbc.c_str(), files.out.c_str(), kKey, 256, 0, kIv, 1,
                             kModeCBC) == 0;
    Report(state, ok);
}

void EngineEncryptCtr128(benchmark::State& state) {
    bool ok = true;
    for (auto _ : state)
        ok &= AESEncryptFile(files.clear.c_str(), files.out.c_str(), kKey, 128, 0, kIv, 0,
                             kModeCTR) == 0;
    Report(state, ok);
}

void OpenSslEncryptCbc256(benchmark::State& state) {
    bool ok = true;
    for (auto _ : state) ok &= OpenSslFile(files.clear, files.out, EVP_aes_256_cbc(), true, true);
    Report(state, ok);
}

void OpenSslDecryptCbc256(benchmark::State& state) {
    bool ok = true;
    for (auto _ : state)
        ok &= OpenSslFile(files.sealedCbc, files.out, EVP_aes_256_cbc(), false, true);
    Report(state, ok);
}

void OpenSslEncryptCtr128(benchmark::State& state) {
    bool ok = true;
    for (auto _ : state) ok &= OpenSslFile(files.clear, files.out, EVP_aes_128_ctr(), true, false);
    Report(state, ok);
}

// Real time, because the runs spend much of their time waiting on file I/O. Rows run in this
// order, engine before OpenSSL for each operation, which keeps the engine's peak-memory figures
// free of later rows.
BENCHMARK(EngineEncryptCbc256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenSslEncryptCbc256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EngineDecryptCbc256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenSslDecryptCbc256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EngineEncryptCtr128)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenSslEncryptCtr128)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The scratch files are made only after the flags are checked, so a bad argument returns
    // before 256 MiB is written.
    const talvor::test::ScratchDir dir;
    MakeFiles(dir);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
