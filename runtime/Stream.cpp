// TStream's exact-count helpers, the descriptor-based file stream and the
// memory stream.
#include "runtime/Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "runtime/Exception.h"
#include "runtime/FileUtils.h"

// Seeks to the end to learn the size, then returns to the saved position, so the position is
// unchanged afterwards.
int64_t TStream::GetSize() {
    const int64_t position = Seek(0, TSeekOrigin::soCurrent);
    const int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(position, TSeekOrigin::soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, int32_t count) {
    // A short read counts as failure because Read returns fewer bytes only at the end of the
    // stream; a count of 0 or less never calls Read.
    if (count > 0 && Read(buffer, count) != count)
        throw EReadError(u"Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int32_t count) {
    if (count > 0 && Write(buffer, count) != count)
        throw EWriteError(u"Stream write error");
}

namespace {
// Wraps the path in double quotes and writes each U+0000 as the two characters \0; for example,
// a<NUL>b gives "a\0b".
UnicodeString QuotedPath(const UnicodeString& path) {
    UnicodeString quoted = u"\"";
    for (char16_t c : path) {
        if (c == u'\0') {
            quoted += u"\\0";
        } else {
            quoted += c;
        }
    }
    return quoted + u"\"";
}
}  // namespace

EFOpenError OpenError(const UnicodeString& fileName, const UnicodeString& reason) {
    return EFOpenError(u"Cannot open file " + QuotedPath(ExpandFileName(fileName)) + u". " +
                       reason);
}

TFileStream::TFileStream(const UnicodeString& fileName, TFileOpenMode mode)
    : FFileName(ExpandFileName(fileName)) {
    // A name holding U+0000 is refused before open, because the native path is handed over as a C
    // string. The stored full path is used in every error.
    if (FileNameHoldsNul(fileName))
        throw OpenError(FFileName, kNulInFileNameReason);
    // Only fmOpenReadWrite opens for writing; fmOpenRead, or any other value, opens read-only.
    // O_CLOEXEC keeps the descriptor out of programs started through exec.
    const int flags = (mode == fmOpenReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    int error = 0;
    FHandle = open(NativePath(FFileName).c_str(), flags);
    if (FHandle < 0) {
        error = errno;
    } else {
        // A directory opens read-only on POSIX; as a file stream it is no file.
        // Devices (/dev/null) are shared by nature and take no lock.
        struct stat st;
        if (fstat(FHandle, &st) != 0) {
            error = errno;
        } else if (S_ISDIR(st.st_mode)) {
            error = EISDIR;
        } else if (S_ISREG(st.st_mode) && !LockWithoutSharing(FHandle)) {
            error = EBUSY;
        }
    }
    // error stays 0 only when open, fstat and, for a regular file, the lock all succeeded; any
    // failure closes the descriptor before throwing, so no half-opened stream remains.
    if (error != 0) {
        if (FHandle >= 0)
            close(FHandle);
        FHandle = -1;
        // A lock failure reports the in-use reason instead of a system message.
        throw OpenError(FFileName, error == EBUSY ? UnicodeString(kFileInUseReason)
                                                  : SystemErrorMessage(error));
    }
}

TFileStream::~TFileStream() {
    if (FHandle >= 0)
        close(FHandle);
}

// Loops because read may return fewer bytes than asked. It stops early only at end of file, when
// read returns 0, retries after an interrupting signal and raises on any other error; asking for
// 100 bytes with 60 left returns 60.
int32_t TFileStream::Read(void* buffer, int32_t count) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        const ssize_t got = read(FHandle, bytes + done, static_cast<size_t>(count - done));
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw EReadError(u"Cannot read file " + QuotedPath(FFileName) + u". " +
                             SystemErrorMessage(errno));
        }
        done += static_cast<int32_t>(got);
    }
    return done;
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        const ssize_t put = write(FHandle, bytes + done, static_cast<size_t>(count - done));
        // A write that moves zero bytes is reported as ENOSPC, because looping on it would make no
        // progress.
        if (put <= 0) {
            if (put < 0 && errno == EINTR)
                continue;
            throw EWriteError(u"Cannot write file " + QuotedPath(FFileName) + u". " +
                              SystemErrorMessage(put < 0 ? errno : ENOSPC));
        }
        done += static_cast<int32_t>(put);
    }
    return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    // lseek's -1 on failure passes straight through, matching TStream's rule that -1 means the
    // stream cannot move there.
    return static_cast<int64_t>(lseek(FHandle, static_cast<off_t>(offset), whence));
}

int64_t TFileStream::GetSize() {
    struct stat st;
    // Asks the file system for the size without moving the position, and falls back to the seeking
    // version if fstat fails.
    if (fstat(FHandle, &st) != 0)
        return TStream::GetSize();
    return static_cast<int64_t>(st.st_size);
}

// The memory stream's own size, not an overridable GetSize(): a descendant
// that reports another size must not make it copy outside its bytes.
int32_t TMemoryStream::Read(void* buffer, int32_t count) {
    // A position past the end, which Seek allows, reads 0 bytes. With 10 bytes at position 8,
    // asking for 5 copies 2.
    const auto size = static_cast<int64_t>(FData.size());
    if (count <= 0 || FPosition >= size)
        return 0;
    const auto n = static_cast<int32_t>(std::min<int64_t>(count, size - FPosition));
    std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
    if (count <= 0)
        return 0;
    // Growing to the write's end first lets a write after a Seek past the end fill the gap with
    // zeros: size 4, position 10 and count 2 give size 12, with bytes 4 to 9 zero.
    const int64_t end = FPosition + count;
    if (end > static_cast<int64_t>(FData.size()))
        FData.resize(static_cast<size_t>(end));
    std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
    FPosition = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int64_t base = origin == TSeekOrigin::soBeginning ? 0
                         : origin == TSeekOrigin::soCurrent ? FPosition
                                                            : static_cast<int64_t>(FData.size());
    // A target before 0, or one that would overflow int64, returns -1 and leaves the position
    // unchanged; a target past the end is accepted.
    if ((offset < 0 && base + offset < 0) ||
        (offset > 0 && base > std::numeric_limits<int64_t>::max() - offset)) {
        return -1;
    }
    FPosition = base + offset;
    return FPosition;
}

void TMemoryStream::SetSize(int64_t size) {
    // A negative size is ignored. Shrinking below the position keeps FPosition, so a later Read
    // there returns 0.
    if (size < 0)
        return;
    FData.resize(static_cast<size_t>(size));
}

void TMemoryStream::Clear() {
    // Unlike SetSize(0), Clear also rewinds the position to 0.
    FData.clear();
    FPosition = 0;
}
