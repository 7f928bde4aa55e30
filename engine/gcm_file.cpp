// AES-GCM of whole files. The four entry points make their own checks and
// open their files in their own order; one body then hashes the AAD file,
// forms J0, runs the chunk loop and writes or checks the tag. What a call
// opens or allocates is owned by locals, so every return closes and releases
// it, and H and the table are wiped on the way out.
#include "engine/gcm_file.h"

#include <cstring>

#include "engine/aes.h"
#include "engine/alloc.h"
#include "engine/fileio.h"
#include "engine/ghash.h"
#include "engine/internal.h"
#include "engine/modes.h"
#include "engine/random.h"

namespace {

using namespace talvor::engine;

// Above this many input bytes, building the table pays for itself.
constexpr int64_t kTableThreshold = 100000;

enum class Direction { kEncrypt, kDecrypt };
enum class IvSource { kGiven, kRandom, kStored };

// The three descriptors of a call, closed on every return.
struct Files {
    Descriptor in;
    Descriptor out;
    Descriptor tag;
};

// H, the table and the two chunk buffers; H and the table are wiped when the
// call ends, whether the table was used or not.
struct WorkState {
    AESBlock H = {0};
    EngineBuffer readBuffer;
    EngineBuffer writeBuffer;
    EngineBuffer table;
    WorkState() = default;
    WorkState(const WorkState&) = delete;
    WorkState& operator=(const WorkState&) = delete;
    ~WorkState() {
        SecureWipe(H, sizeof H);
        SecureWipe(table.get(), kGHASHTableSize);
    }
    bool Allocate() {
        readBuffer = AllocateBuffer(kFileChunkSize);
        if (!readBuffer)
            return false;
        writeBuffer = AllocateBuffer(kFileChunkSize);
        if (!writeBuffer)
            return false;
        table = AllocateBuffer(kGHASHTableSize);
        return table != nullptr;
    }
};

struct FileJob {
    Direction direction;
    IvSource ivSource;
    const char* aadPath;
    const uint8_t* key;
    int32_t Nk;
    const uint8_t* iv;  // given: the IV copy; random: the 12 drawn bytes; stored: unused
    uint32_t ivBits;
    uint32_t tagBits;
};

// The GHASH of the text, bitwise or through the table.
class TextHash {
  public:
    TextHash(const uint8_t* H, const uint8_t* table, bool useTable)
        : H_(H), table_(table), useTable_(useTable) {}

    ErrorCode Blocks(Direction direction, const uint8_t* in, uint32_t len, uint8_t* out,
                     const uint8_t* w, int32_t Nk, uint8_t* X, uint8_t* counter) const {
        if (direction == Direction::kEncrypt) {
            return useTable_ ? AESGCMEncryptBlocksTable(in, len, out, w, Nk, X, counter, table_)
                             : AESGCMEncryptBlocks(in, len, out, w, Nk, X, counter, H_);
        }
        return useTable_ ? AESGCMDecryptBlocksTable(in, len, out, w, Nk, X, counter, table_)
                         : AESGCMDecryptBlocks(in, len, out, w, Nk, X, counter, H_);
    }

    void Fold(const uint8_t* block, uint8_t* X) const {
        if (useTable_) {
            GHASHUpdateTable(block, X, table_);
        } else {
            GHASHUpdate(H_, block, X);
        }
    }

  private:
    const uint8_t* H_;
    const uint8_t* table_;
    bool useTable_;
};

// The last 1 to 15 bytes of the text: the leading bytes of the next keystream
// block, the ciphertext folded in zero-padded.
ErrorCode FinishPartialBlock(Direction direction, const TextHash& hash, const uint8_t* in,
                             uint32_t count, const uint8_t* w, int32_t Nk, uint8_t* X,
                             uint8_t* counter, int out) {
    AESBlock piece = {0};
    AESBlock keystream;
    std::memcpy(piece, in, count);
    GCMIncrement32(counter);
    if (direction == Direction::kDecrypt)
        hash.Fold(piece, X);
    AESCipher(counter, keystream, w, Nk);
    XorBlock(keystream, piece, piece);
    std::memset(piece + count, 0, kBlockBytes - count);
    if (direction == Direction::kEncrypt)
        hash.Fold(piece, X);
    return FileWriteFull(out, piece, count) == 0 ? kErrSuccess : kErrFile;
}

// J0 from the job's IV; the random IV goes in front of the ciphertext, the
// stored one is read from the front of the input (missing bytes stay zero).
ErrorCode FormPreCounter(const FileJob& job, const Files& files, const uint8_t* H, uint8_t* J0) {
    switch (job.ivSource) {
        case IvSource::kGiven:
            if (job.ivBits == kGcmIvBits) {
                PreCounterFromIv96(job.iv, J0);
            } else {
                GCMPreCounterBlock(H, job.iv, job.ivBits, J0);
            }
            return kErrSuccess;
        case IvSource::kRandom:
            if (FileWriteFull(files.out.get(), job.iv, kGcmIvBytes) != 0)
                return kErrFile;
            PreCounterFromIv96(job.iv, J0);
            return kErrSuccess;
        case IvSource::kStored: {
            uint8_t iv[kGcmIvBytes] = {0};
            if (FileReadFull(files.in.get(), iv, kGcmIvBytes) < 0)
                return kErrFile;
            PreCounterFromIv96(iv, J0);
            return kErrSuccess;
        }
    }
    return kErrSuccess;
}

// Everything after the key-size test.
ErrorCode RunFile(const FileJob& job, const Files& files) {
    WipedKeySchedule schedule;
    AESKeyExpansion(job.key, schedule.w, static_cast<uint32_t>(job.Nk));
    const uint8_t* w = schedule.w;
    WorkState state;
    if (!state.Allocate())
        return kErrMalloc;
    const AESBlock zero = {0};
    AESCipher(zero, state.H, w, job.Nk);

    AESBlock X = {0};
    uint64_t aadBits = 0;
    ErrorCode status = GHASHAdditionalDataFile(state.H, job.aadPath, X, &aadBits);
    if (status != kErrSuccess)
        return status;

    const int64_t size = FileSize(files.in.get());
    if (size < 0)
        return kErrFile;
    uint64_t textBytes = static_cast<uint64_t>(size);
    if (job.ivSource == IvSource::kStored)
        textBytes -= textBytes < kGcmIvBytes ? textBytes : kGcmIvBytes;
    if (textBytes > kGcmMaxTextBytes)
        return kErrGcmTooLong;

    AESBlock J0 = {0};
    status = FormPreCounter(job, files, state.H, J0);
    if (status != kErrSuccess)
        return status;
    AESBlock counter;
    std::memcpy(counter, J0, kBlockBytes);

    const bool useTable = size > kTableThreshold;
    if (useTable)
        GHASHBuildTable(state.H, state.table.get());
    const TextHash hash(state.H, state.table.get(), useTable);

    uint8_t* readBuffer = state.readBuffer.get();
    uint8_t* writeBuffer = state.writeBuffer.get();
    AESBlock readTag = {0};
    uint64_t done = 0;
    for (;;) {
        const int64_t got = FileReadFull(files.in.get(), readBuffer, kFileChunkSize);
        if (got < 0)
            return kErrFile;
        const auto n = static_cast<uint32_t>(got);
        done += n;
        // Guards the counter also when the input grew after it was sized.
        if (done > kGcmMaxTextBytes)
            return kErrGcmTooLong;
        const uint32_t whole = n - n % kBlockBytes;
        status = hash.Blocks(job.direction, readBuffer, whole, writeBuffer, w, job.Nk, X, counter);
        if (status != kErrSuccess)
            return status;
        if (FileWriteFull(files.out.get(), writeBuffer, whole) != 0)
            return kErrFile;
        if (n == kFileChunkSize)
            continue;

        if (job.direction == Direction::kDecrypt &&
            FileReadFull(files.tag.get(), readTag, kBlockBytes) < 0) {
            return kErrFile;
        }
        if (whole < n) {
            status = FinishPartialBlock(job.direction, hash, readBuffer + whole, n - whole, w,
                                        job.Nk, X, counter, files.out.get());
            if (status != kErrSuccess)
                return status;
        }
        break;
    }

    // T = E_K(J0) xor ((X xor length block) * H).
    AESBlock tag;
    AESBlock lengths;
    AESCipher(J0, tag, w, job.Nk);
    GCMLengthBlock(aadBits, 8 * done, lengths);
    hash.Fold(lengths, X);
    XorBlock(tag, X, tag);
    if (job.direction == Direction::kDecrypt)
        return CompareTag(tag, readTag, job.tagBits, kErrGcmTag);
    return FileWriteFull(files.tag.get(), tag, job.tagBits / 8) == 0 ? kErrSuccess : kErrFile;
}

// Creating a file that the call also reads, or that is its other output,
// would empty it (or write both outputs into one file) before it is used.
bool IsFileOfTheCall(const char* path, const Files& files, const char* aadPath) {
    for (const Descriptor* fd : {&files.in, &files.tag, &files.out}) {
        if (fd->valid() && FileIsOpenAs(fd->get(), path))
            return true;
    }
    return aadPath[0] != '\0' && FileSameAs(aadPath, path);
}

// Creates a file to write, unless it is one the call already uses.
int CreateOwnFile(const char* path, const Files& files, const char* aadPath) {
    return IsFileOfTheCall(path, files, aadPath) ? -1 : FileCreate(path);
}

// Encryptions open the input, the output, then the tag file.
ErrorCode OpenForEncryption(const char* inPath, const char* aadPath, const char* outPath,
                            const char* tagPath, Files& files) {
    files.in.reset(FileOpenRead(inPath));
    if (!files.in.valid())
        return kErrFile;
    files.out.reset(CreateOwnFile(outPath, files, aadPath));
    if (!files.out.valid())
        return kErrFile;
    files.tag.reset(CreateOwnFile(tagPath, files, aadPath));
    return files.tag.valid() ? kErrSuccess : kErrFile;
}

// Decryptions open the input, the tag file, then the output, so that a
// missing tag file fails before the output is touched.
ErrorCode OpenForDecryption(const char* inPath, const char* aadPath, const char* tagPath,
                            const char* outPath, Files& files) {
    files.in.reset(FileOpenRead(inPath));
    if (!files.in.valid())
        return kErrFile;
    files.tag.reset(FileOpenRead(tagPath));
    if (!files.tag.valid())
        return kErrFile;
    files.out.reset(CreateOwnFile(outPath, files, aadPath));
    return files.out.valid() ? kErrSuccess : kErrFile;
}

// Opening and the key-size test, then the common body.
ErrorCode OpenAndRun(FileJob job, int32_t keyBits, const char* inPath, const char* outPath,
                     const char* tagPath) {
    Files files;
    ErrorCode status = job.direction == Direction::kEncrypt
                           ? OpenForEncryption(inPath, job.aadPath, outPath, tagPath, files)
                           : OpenForDecryption(inPath, job.aadPath, tagPath, outPath, files);
    if (status != kErrSuccess)
        return status;
    job.Nk = NkFromKeyBits(keyBits);
    if (job.Nk == 0)
        return kErrKeySize;
    return RunFile(job, files);
}

ErrorCode RunGivenIv(Direction direction, const char* inPath, const char* aadPath,
                     const char* outPath, const uint8_t* key, int32_t keyBits, const uint8_t* iv,
                     uint32_t ivBits, const char* tagPath, uint32_t tagBits) {
    if (tagBits > kMaxTagBits)
        return kErrTagLength;
    const EngineBuffer ivCopy = CopyGcmIv(iv, ivBits);
    if (!ivCopy)
        return kErrMalloc;
    return OpenAndRun({direction, IvSource::kGiven, aadPath, key, 0, ivCopy.get(), ivBits, tagBits},
                      keyBits, inPath, outPath, tagPath);
}

}  // namespace

extern "C" {

ErrorCode AESGCMEncryptFile(const char* inPath, const char* aadPath, const char* outPath,
                            const uint8_t* key, int32_t keyBits, const uint8_t* iv, uint32_t ivBits,
                            const char* tagPath, uint32_t tagBits) {
    if (!inPath || !aadPath || !outPath || !tagPath || !key || !iv)
        return kErrNullPointer;
    return RunGivenIv(Direction::kEncrypt, inPath, aadPath, outPath, key, keyBits, iv, ivBits,
                      tagPath, tagBits);
}

ErrorCode AESGCMEncryptFileRandomIV(const char* inPath, const char* aadPath, const char* outPath,
                                    const uint8_t* key, int32_t keyBits, const char* tagPath,
                                    uint32_t tagBits) {
    if (!inPath || !aadPath || !outPath || !tagPath || !key)
        return kErrNullPointer;
    if (tagBits > kMaxTagBits)
        return kErrTagLength;
    uint8_t iv[kGcmIvBytes];
    ErrorCode status = RandomBytesAlt(kGcmIvBytes, iv);
    if (status != kErrSuccess)
        return status;
    return OpenAndRun(
        {Direction::kEncrypt, IvSource::kRandom, aadPath, key, 0, iv, kGcmIvBits, tagBits}, keyBits,
        inPath, outPath, tagPath);
}

ErrorCode AESGCMDecryptFile(const char* inPath, const char* aadPath, const char* outPath,
                            const uint8_t* key, int32_t keyBits, const uint8_t* iv, uint32_t ivBits,
                            const char* tagPath, uint32_t tagBits) {
    if (!inPath || !aadPath || !tagPath || !outPath || !key || !iv)
        return kErrNullPointer;
    return RunGivenIv(Direction::kDecrypt, inPath, aadPath, outPath, key, keyBits, iv, ivBits,
                      tagPath, tagBits);
}

ErrorCode AESGCMDecryptFileStoredIV(const char* inPath, const char* aadPath, const char* outPath,
                                    const uint8_t* key, int32_t keyBits, const char* tagPath,
                                    uint32_t tagBits) {
    if (!inPath || !aadPath || !tagPath || !outPath || !key)
        return kErrNullPointer;
    if (tagBits > kMaxTagBits)
        return kErrTagLength;
    return OpenAndRun(
        {Direction::kDecrypt, IvSource::kStored, aadPath, key, 0, nullptr, 0, tagBits}, keyBits,
        inPath, outPath, tagPath);
}

}  // extern "C"
