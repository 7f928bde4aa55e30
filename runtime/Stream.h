// Byte streams: the abstract TStream, a file stream over a POSIX descriptor
// (opened without sharing) and a growable memory stream.
//
// Data is never lost silently: a read that fails raises EReadError, a write
// that fails raises EWriteError, and ReadBuffer/WriteBuffer raise the same
// when fewer bytes than asked for could be moved.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/Exception.h"
#include "runtime/UnicodeString.h"

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
  public:
    TStream() = default;
    virtual ~TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Up to count bytes from the position; fewer only at the end of the stream
    // (0 there). A failed read raises EReadError. A count <= 0 reads nothing.
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    // Writes at the position and returns the number of bytes taken; a failed
    // write raises EWriteError. A count <= 0 writes nothing.
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
    // The new position from the start, or -1 when the stream cannot move there.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t GetSize();

    int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

    // Exactly count bytes, or EReadError / EWriteError.
    void ReadBuffer(void* buffer, int32_t count);
    void WriteBuffer(const void* buffer, int32_t count);
};

// Open modes of TFileStream. Both open a regular file without sharing: while
// the stream lives, no other stream (nor CreateEmptyFile) can open the file,
// and DeleteFile cannot remove it.
enum TFileOpenMode : uint16_t { fmOpenRead = 0, fmOpenReadWrite = 2 };

// The open error of a file stream: "Cannot open file", the full path in
// quotes (a U+0000 in it shown as \0), then the reason.
EFOpenError OpenError(const UnicodeString& fileName, const UnicodeString& reason);

class TFileStream : public TStream {
  public:
    // Raises EFOpenError naming the full path and the system's reason; a
    // name that holds U+0000 is refused without asking the system.
    TFileStream(const UnicodeString& fileName, TFileOpenMode mode);
    ~TFileStream() override;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t GetSize() override;

    const UnicodeString& FileName() const { return FFileName; }

  private:
    UnicodeString FFileName;  // expanded to a full path
    int FHandle = -1;
};

class TMemoryStream : public TStream {
  public:
    int32_t Read(void* buffer, int32_t count) override;
    // Writing past the end grows the stream (a gap left by Seek reads as zeros).
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t GetSize() override { return static_cast<int64_t>(FData.size()); }

    // New bytes read as zeros; the position is kept.
    void SetSize(int64_t size);
    void Clear();
    uint8_t* Memory() { return FData.data(); }
    const uint8_t* Memory() const { return FData.data(); }

  private:
    std::vector<uint8_t> FData;
    int64_t FPosition = 0;
};
