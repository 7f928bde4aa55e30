// Whole-file encryption: the buffer layout written to and read from files in
// chunks of kFileChunkSize bytes, one chain running through the whole file.
#include "engine/file.h"

#include <cstring>

#include "engine/fileio.h"
#include "engine/internal.h"
#include "engine/random.h"

using namespace talvor::engine;

namespace {

constexpr uint32_t kChunk = kFileChunkSize;

using BlockRun = ErrorCode (*)(const uint8_t*, uint32_t, uint8_t*, const uint8_t*, int32_t,
                               uint8_t*, AESMode);

// What one call works with: both files, the chain and key schedule of the
// mode, and two chunk buffers, one read into and one written from. All of it
// is closed, released or wiped on every return.
class FileRun {
  public:
    explicit FileRun(AESMode mode) : mode_(mode) {}

    // The input first; creating the output would truncate the input before
    // it is read when both name the same file.
    ErrorCode Open(const char* inPath, const char* outPath) {
        input_.reset(FileOpenRead(inPath));
        if (!input_.valid() || FileIsOpenAs(input_.get(), outPath))
            return kErrFile;
        output_.reset(FileCreate(outPath));
        return output_.valid() ? kErrSuccess : kErrFile;
    }

    int64_t InputSize() const { return FileSize(input_.get()); }
    uint8_t* chain() { return chain_; }

    // The key schedule, then the read buffer and the write buffer.
    ErrorCode Prepare(const uint8_t* key, int32_t Nk) {
        Nk_ = Nk;
        AESKeyExpansion(key, schedule_.w, static_cast<uint32_t>(Nk));
        read_ = AllocateBuffer(kChunk);
        if (!read_)
            return kErrMalloc;
        written_ = AllocateBuffer(kChunk);
        return written_ ? kErrSuccess : kErrMalloc;
    }

    // Up to `count` bytes of the input into `to`: the count read, or -1.
    int64_t Read(uint8_t* to, size_t count) { return FileReadFull(input_.get(), to, count); }
    int64_t ReadChunk() { return Read(read_.get(), kChunk); }

    ErrorCode Write(const uint8_t* data, size_t count) {
        return FileWriteFull(output_.get(), data, count) == 0 ? kErrSuccess : kErrFile;
    }

    // `len` bytes (whole blocks) of the read buffer through the mode into the
    // write buffer.
    ErrorCode Pass(BlockRun run, uint32_t len) {
        return run(read_.get(), len, written_.get(), schedule_.w, Nk_, chain_, mode_);
    }

    ErrorCode PassAndWrite(BlockRun run, uint32_t len) {
        const ErrorCode rc = Pass(run, len);
        return rc != kErrSuccess ? rc : Write(written_.get(), len);
    }

    // The last `count` (0..15) bytes at `offset`, PKCS#7 padded, encrypted
    // behind the whole blocks; there is always room for them in the chunk.
    ErrorCode EncryptPadded(uint32_t offset, uint32_t count) {
        return EncryptPaddedBlock(read_.get() + offset, count, written_.get() + offset, schedule_.w,
                                  Nk_, chain_, mode_);
    }

    ErrorCode DecryptBlockAt(uint32_t offset) {
        return DecryptLastBlock(read_.get() + offset, kBlockBytes, written_.get() + offset,
                                schedule_.w, Nk_, chain_, mode_);
    }

    const uint8_t* result() const { return written_.get(); }

  private:
    AESMode mode_;
    Descriptor input_;
    Descriptor output_;
    AESBlock chain_{};
    WipedKeySchedule schedule_;
    int32_t Nk_ = 0;
    EngineBuffer read_;
    EngineBuffer written_;
};

}  // namespace

extern "C" ErrorCode AESEncryptFile(const char* inPath, const char* outPath, const uint8_t* key,
                                    int32_t keyBits, uint8_t ivRandom, const uint8_t* iv,
                                    uint8_t pkcs7, AESMode mode) {
    if (inPath == nullptr || outPath == nullptr || key == nullptr)
        return kErrNullPointer;
    const bool pad = pkcs7 != 0;

    FileRun run(mode);
    ErrorCode rc = run.Open(inPath, outPath);
    if (rc != kErrSuccess)
        return rc;

    if (!pad) {
        const int64_t size = run.InputSize();
        if (size < 0)
            return kErrFile;
        if (size % kBlockBytes != 0)
            return kErrClearLength;
    }

    const bool drawIv = mode != kModeECB && ivRandom != 0;
    rc = StartChain(mode, drawIv, iv, run.chain());
    if (rc != kErrSuccess)
        return rc;
    if (drawIv) {
        rc = run.Write(run.chain(), kBlockBytes);
        if (rc != kErrSuccess)
            return rc;
    }

    const int32_t Nk = NkFromKeyBits(keyBits);
    if (Nk == 0)
        return kErrKeySize;
    rc = run.Prepare(key, Nk);
    if (rc != kErrSuccess)
        return rc;

    for (;;) {
        const int64_t got = run.ReadChunk();
        if (got < 0)
            return kErrFile;
        const auto count = static_cast<uint32_t>(got);
        if (count == kChunk) {
            rc = run.PassAndWrite(AESEncryptBlocks, kChunk);
            if (rc != kErrSuccess)
                return rc;
            continue;
        }

        // The final part: whole blocks, then with PKCS#7 the padded remainder.
        const uint32_t whole = pad ? count - count % kBlockBytes : count;
        rc = run.Pass(AESEncryptBlocks, whole);
        if (rc != kErrSuccess)
            return rc;
        uint32_t written = whole;
        if (pad) {
            rc = run.EncryptPadded(whole, count - whole);
            if (rc != kErrSuccess)
                return rc;
            written += kBlockBytes;
        }
        return run.Write(run.result(), written);
    }
}

extern "C" ErrorCode AESDecryptFile(const char* inPath, const char* outPath, const uint8_t* key,
                                    int32_t keyBits, uint8_t ivInFile, const uint8_t* iv,
                                    uint8_t pkcs7, AESMode mode) {
    if (inPath == nullptr || outPath == nullptr || key == nullptr)
        return kErrNullPointer;
    const bool pad = pkcs7 != 0;
    const int32_t Nk = NkFromKeyBits(keyBits);
    if (Nk == 0)
        return kErrKeySize;

    FileRun run(mode);
    ErrorCode rc = run.Open(inPath, outPath);
    if (rc != kErrSuccess)
        return rc;

    const int64_t size = run.InputSize();
    if (size < 0)
        return kErrFile;
    if (!pad && mode != kModeCTR && size % kBlockBytes != 0)
        return kErrClearLength;

    int64_t dataSize = size;
    if (mode != kModeECB && ivInFile != 0) {
        if (size < kBlockBytes)
            return kErrIvInInput;
        if (run.Read(run.chain(), kBlockBytes) != kBlockBytes)
            return kErrFile;
        dataSize = size - kBlockBytes;
    } else {
        rc = StartChain(mode, false, iv, run.chain());
        if (rc != kErrSuccess)
            return rc;
    }
    // Padded ciphertext is at least one whole block and only whole blocks.
    if (pad && (dataSize == 0 || dataSize % kBlockBytes != 0))
        return kErrCipherLength;

    rc = run.Prepare(key, Nk);
    if (rc != kErrSuccess)
        return rc;

    // A full chunk is decrypted whole only while the final block (PKCS#7) or
    // at least one byte is still unread; otherwise it is the final part.
    const int64_t minUnread = pad ? kBlockBytes : 1;
    int64_t unread = dataSize;
    for (;;) {
        const int64_t got = run.ReadChunk();
        if (got < 0)
            return kErrFile;
        const auto count = static_cast<uint32_t>(got);
        unread -= got;
        if (count == kChunk && unread >= minUnread) {
            rc = run.PassAndWrite(AESDecryptBlocks, kChunk);
            if (rc != kErrSuccess)
                return rc;
            continue;
        }

        if (!pad)
            return run.PassAndWrite(AESDecryptBlocks, count);

        // The file shrank after its size was taken: the final part is no
        // longer whole blocks ending in a pad block.
        if (count < kBlockBytes || count % kBlockBytes != 0)
            return kErrCipherLength;
        const uint32_t whole = count - kBlockBytes;
        rc = run.Pass(AESDecryptBlocks, whole);
        if (rc != kErrSuccess)
            return rc;
        rc = run.DecryptBlockAt(whole);
        if (rc != kErrSuccess)
            return rc;
        // Only the last byte is examined, as in AESDecryptBuffer.
        const uint32_t padValue = run.result()[count - 1];
        if (padValue > kBlockBytes) {
            rc = run.Write(run.result(), whole);
            return rc != kErrSuccess ? rc : kErrPadding;
        }
        return run.Write(run.result(), count - padValue);
    }
}
