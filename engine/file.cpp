// Whole-file encryption: the buffer layout written to and read from files in
// chunks of kFileChunkSize bytes, one chain running through the whole file.
#include "engine/file.h"

#include <cstring>

#include "engine/fileio.h"
#include "engine/internal.h"
#include "engine/random.h"

using talvor::engine::Descriptor;
using talvor::engine::EngineBuffer;
using talvor::engine::NkFromKeyBits;
using talvor::engine::WipedKeySchedule;

namespace {

constexpr uint32_t kBlockSize = 16;
constexpr uint32_t kChunk = kFileChunkSize;

ErrorCode WriteAll(const Descriptor& fd, const uint8_t* data, size_t count) {
    return FileWriteFull(fd.get(), data, count) == 0 ? kErrSuccess : kErrFile;
}

}  // namespace

extern "C" ErrorCode AESEncryptFile(const char* inPath, const char* outPath, const uint8_t* key,
                                    int32_t keyBits, uint8_t ivRandom, const uint8_t* iv,
                                    uint8_t pkcs7, AESMode mode) {
    if (inPath == nullptr || outPath == nullptr || key == nullptr)
        return kErrNullPointer;
    const bool pad = pkcs7 != 0;

    Descriptor input(FileOpenRead(inPath));
    if (!input.valid())
        return kErrFile;
    // Creating the output would truncate the input before it is read.
    if (FileIsOpenAs(input.get(), outPath))
        return kErrFile;
    Descriptor output(FileCreate(outPath));
    if (!output.valid())
        return kErrFile;

    if (!pad) {
        const int64_t size = FileSize(input.get());
        if (size < 0)
            return kErrFile;
        if (size % kBlockSize != 0)
            return kErrClearLength;
    }

    AESBlock chain{};
    if (mode != kModeECB && ivRandom != 0) {
        ErrorCode rc = RandomBytesAlt(kBlockSize, chain);
        if (rc != kErrSuccess)
            return rc;
        rc = WriteAll(output, chain, kBlockSize);
        if (rc != kErrSuccess)
            return rc;
    } else if (mode != kModeECB) {
        if (iv == nullptr)
            return kErrNullPointer;
        std::memcpy(chain, iv, kBlockSize);
    }

    const int32_t Nk = NkFromKeyBits(keyBits);
    if (Nk == 0)
        return kErrKeySize;
    WipedKeySchedule schedule;
    AESKeyExpansion(key, schedule.w, static_cast<uint32_t>(Nk));

    EngineBuffer plain(kChunk);
    if (!plain.valid())
        return kErrMalloc;
    EngineBuffer sealed(kChunk);
    if (!sealed.valid())
        return kErrMalloc;

    for (;;) {
        const int64_t got = FileReadFull(input.get(), plain.get(), kChunk);
        if (got < 0)
            return kErrFile;
        const auto count = static_cast<uint32_t>(got);
        if (count == kChunk) {
            ErrorCode rc =
                AESEncryptBlocks(plain.get(), kChunk, sealed.get(), schedule.w, Nk, chain, mode);
            if (rc != kErrSuccess)
                return rc;
            rc = WriteAll(output, sealed.get(), kChunk);
            if (rc != kErrSuccess)
                return rc;
            continue;
        }

        // The final part: whole blocks, then with PKCS#7 the padded remainder,
        // which always fits behind them in the chunk buffer.
        const uint32_t whole = pad ? count - count % kBlockSize : count;
        ErrorCode rc =
            AESEncryptBlocks(plain.get(), whole, sealed.get(), schedule.w, Nk, chain, mode);
        if (rc != kErrSuccess)
            return rc;
        uint32_t written = whole;
        if (pad) {
            AESBlock last{};
            const uint32_t tail = count - whole;
            std::memcpy(last, plain.get() + whole, tail);
            PKCS7PadBlock(last, tail);
            rc = AESEncryptBlockMode(last, sealed.get() + whole, schedule.w, Nk, chain, mode);
            if (rc != kErrSuccess)
                return rc;
            written += kBlockSize;
        }
        return WriteAll(output, sealed.get(), written);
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

    Descriptor input(FileOpenRead(inPath));
    if (!input.valid())
        return kErrFile;
    if (FileIsOpenAs(input.get(), outPath))
        return kErrFile;
    Descriptor output(FileCreate(outPath));
    if (!output.valid())
        return kErrFile;

    const int64_t size = FileSize(input.get());
    if (size < 0)
        return kErrFile;
    if (!pad && mode != kModeCTR && size % kBlockSize != 0)
        return kErrClearLength;

    AESBlock chain{};
    int64_t dataSize = size;
    if (mode != kModeECB && ivInFile != 0) {
        if (size < kBlockSize)
            return kErrIvInInput;
        if (FileReadFull(input.get(), chain, kBlockSize) != kBlockSize)
            return kErrFile;
        dataSize = size - kBlockSize;
    } else if (mode != kModeECB) {
        if (iv == nullptr)
            return kErrNullPointer;
        std::memcpy(chain, iv, kBlockSize);
    }
    // Padded ciphertext is at least one whole block and only whole blocks.
    if (pad && (dataSize == 0 || dataSize % kBlockSize != 0))
        return kErrCipherLength;

    WipedKeySchedule schedule;
    AESKeyExpansion(key, schedule.w, static_cast<uint32_t>(Nk));
    EngineBuffer sealed(kChunk);
    if (!sealed.valid())
        return kErrMalloc;
    EngineBuffer plain(kChunk);
    if (!plain.valid())
        return kErrMalloc;

    // A full chunk is decrypted whole only while the final block (PKCS#7) or
    // at least one byte is still unread; otherwise it is the final part.
    const int64_t minUnread = pad ? kBlockSize : 1;
    int64_t unread = dataSize;
    for (;;) {
        const int64_t got = FileReadFull(input.get(), sealed.get(), kChunk);
        if (got < 0)
            return kErrFile;
        const auto count = static_cast<uint32_t>(got);
        unread -= got;
        if (count == kChunk && unread >= minUnread) {
            ErrorCode rc =
                AESDecryptBlocks(sealed.get(), kChunk, plain.get(), schedule.w, Nk, chain, mode);
            if (rc != kErrSuccess)
                return rc;
            rc = WriteAll(output, plain.get(), kChunk);
            if (rc != kErrSuccess)
                return rc;
            continue;
        }

        if (!pad) {
            ErrorCode rc =
                AESDecryptBlocks(sealed.get(), count, plain.get(), schedule.w, Nk, chain, mode);
            if (rc != kErrSuccess)
                return rc;
            return WriteAll(output, plain.get(), count);
        }

        // The file shrank after its size was taken: the final part is no
        // longer whole blocks ending in a pad block.
        if (count < kBlockSize || count % kBlockSize != 0)
            return kErrCipherLength;
        const uint32_t whole = count - kBlockSize;
        ErrorCode rc =
            AESDecryptBlocks(sealed.get(), whole, plain.get(), schedule.w, Nk, chain, mode);
        if (rc != kErrSuccess)
            return rc;
        AESBlock last{};
        std::memcpy(last, sealed.get() + whole, kBlockSize);
        rc = AESDecryptBlockMode(last, plain.get() + whole, schedule.w, Nk, chain, mode);
        if (rc != kErrSuccess)
            return rc;
        // Only the last byte is examined, as in AESDecryptBuffer.
        const uint32_t padValue = plain.get()[count - 1];
        if (padValue > kBlockSize) {
            rc = WriteAll(output, plain.get(), whole);
            return rc != kErrSuccess ? rc : kErrPadding;
        }
        return WriteAll(output, plain.get(), count - padValue);
    }
}
