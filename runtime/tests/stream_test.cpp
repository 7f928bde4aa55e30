// File and memory streams: reading, writing, positions, open errors, sharing,
// and failed reads and writes that must not pass silently.
#include "runtime/Stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <numeric>

#include "runtime/Exception.h"
#include "runtime/FileUtils.h"
#include "runtime/tests/TempDir.h"

namespace {
std::string Utf8(const UnicodeString& s) {
    return UnicodeToUtf8Lenient(s);
}

std::string OpenErrorMessage(const UnicodeString& path, TFileOpenMode mode) {
    try {
        TFileStream stream(path, mode);
    } catch (const EFOpenError& e) {
        return Utf8(e.Message());
    }
    return "no error";
}
}  // namespace

TEST(FileStream, WritesReadsSeeksAndReportsSize) {
    TempDir dir;
    WriteFileBytes(dir.Native("f"), {});
    std::vector<uint8_t> data(1000);
    std::iota(data.begin(), data.end(), 0);
    {
        TFileStream out(dir.File("f"), fmOpenReadWrite);
        EXPECT_EQ(out.Write(data.data(), 1000), 1000);
        EXPECT_EQ(out.GetSize(), 1000);
        EXPECT_EQ(out.GetPosition(), 1000);
        out.SetPosition(10);
        uint8_t b[4];
        EXPECT_EQ(out.Read(b, 4), 4);
        EXPECT_EQ(b[0], 10);
        EXPECT_EQ(out.FileName(), dir.File("f"));
    }
    TFileStream in(dir.File("f"), fmOpenRead);
    std::vector<uint8_t> back(2000);
    EXPECT_EQ(in.Read(back.data(), 2000), 1000);  // short only at the end
    EXPECT_EQ(in.Read(back.data(), 10), 0);
    back.resize(1000);
    EXPECT_EQ(back, data);
    // A read-only stream cannot write: the failure is raised, not swallowed.
    EXPECT_THROW(in.Write(data.data(), 1), EWriteError);
}

TEST(FileStream, OpenErrorNamesTheFullPathAndTheSystemReason) {
    TempDir dir;
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(
        OpenErrorMessage(u"no-such-dir-talvor/./x.txt", fmOpenRead),
        "Cannot open file \"" + cwd + "/no-such-dir-talvor/x.txt\". No such file or directory");
    EXPECT_EQ(OpenErrorMessage(dir.File("sub/../missing"), fmOpenReadWrite),
              "Cannot open file \"" + dir.Native("missing") + "\". No such file or directory");
    // A directory is no file, even for reading.
    EXPECT_EQ(OpenErrorMessage(dir.File(""), fmOpenRead),
              "Cannot open file \"" + dir.Path().string() + "/\". Is a directory");
    // A name holding U+0000 would open the shorter name before it.
    WriteFileBytes(dir.Native("keep"), {1});
    EXPECT_EQ(OpenErrorMessage(dir.File("keep") + UnicodeString(1, u'\0') + u".aes", fmOpenRead),
              "Cannot open file \"" + dir.Native("keep") +
                  "\\0.aes\". The file name holds a NUL character");
}

TEST(FileStream, OpensWithoutSharing) {
    TempDir dir;
    WriteFileBytes(dir.Native("f"), {1, 2, 3});
    {
        TFileStream first(dir.File("f"), fmOpenRead);
        EXPECT_NE(OpenErrorMessage(dir.File("f"), fmOpenRead).find("in use"), std::string::npos);
        EXPECT_THROW(TFileStream(dir.File("f"), fmOpenReadWrite), EFOpenError);
        // Nor can the file be truncated under the stream.
        EXPECT_EQ(CreateEmptyFile(dir.File("f")), kInvalidHandle);
        // Nor deleted, under its own name or another link's; a symbolic link
        // to it is a file of its own.
        ASSERT_EQ(link(dir.Native("f").c_str(), dir.Native("hard").c_str()), 0);
        std::filesystem::create_symlink(dir.Native("f"), dir.Native("soft"));
        EXPECT_FALSE(DeleteFile(dir.File("f")));
        EXPECT_FALSE(DeleteFile(dir.File("hard")));
        EXPECT_TRUE(DeleteFile(dir.File("soft")));
        EXPECT_EQ(first.GetSize(), 3);
    }
    TFileStream again(dir.File("f"), fmOpenReadWrite);
    EXPECT_EQ(again.GetSize(), 3);
}

TEST(FileStream, FailedReadRaisesReadError) {
    // Address 0 of the process is never mapped: reading it fails with EIO.
    TFileStream mem(u"/proc/self/mem", fmOpenRead);
    uint8_t b[16];
    try {
        mem.Read(b, sizeof b);
        FAIL() << "no error";
    } catch (const EReadError& e) {
        EXPECT_EQ(Utf8(e.Message()), "Cannot read file \"/proc/self/mem\". Input/output error");
    }
}

TEST(FileStream, FailedWriteRaisesWriteError) {
    TFileStream full(u"/dev/full", fmOpenReadWrite);
    uint8_t b[16] = {};
    EXPECT_THROW(full.Write(b, sizeof b), EWriteError);
    EXPECT_THROW(full.WriteBuffer(b, sizeof b), EWriteError);
}

TEST(MemoryStream, GrowsOnWriteReadsToTheEndAndSeeks) {
    TMemoryStream m;
    EXPECT_EQ(m.GetSize(), 0);
    uint8_t b[8] = {};
    EXPECT_EQ(m.Read(b, 8), 0);
    EXPECT_EQ(m.Write("abcdef", 6), 6);
    EXPECT_EQ(m.GetSize(), 6);
    m.SetPosition(2);
    EXPECT_EQ(m.Read(b, 8), 4);
    EXPECT_EQ(std::memcmp(b, "cdef", 4), 0);
    // Writing after a gap fills the gap with zeros.
    EXPECT_EQ(m.Seek(2, TSeekOrigin::soEnd), 8);
    m.Write("z", 1);
    ASSERT_EQ(m.GetSize(), 9);
    EXPECT_EQ(m.Memory()[6], 0);
    EXPECT_EQ(m.Memory()[8], 'z');
    // A position before the start is refused and the position kept.
    EXPECT_EQ(m.Seek(-10, TSeekOrigin::soCurrent), -1);
    EXPECT_EQ(m.GetPosition(), 9);
    m.SetSize(3);
    EXPECT_EQ(m.GetSize(), 3);
    EXPECT_EQ(m.Read(b, 1), 0);  // the position lies past the end now
    m.Clear();
    EXPECT_EQ(m.GetSize(), 0);
    EXPECT_EQ(m.GetPosition(), 0);
}

TEST(Stream, ReadBufferAndWriteBufferRaiseWhenShort) {
    struct CappedStream : TMemoryStream {
        int32_t Write(const void* buffer, int32_t count) override {
            return TMemoryStream::Write(buffer, std::min(count, 4));
        }
    } m;
    uint8_t b[8] = {};
    EXPECT_THROW(m.WriteBuffer(b, 8), EWriteError);
    m.WriteBuffer(b, 4);
    m.SetPosition(0);
    EXPECT_THROW(m.ReadBuffer(b, 9), EReadError);
    m.SetPosition(0);
    m.ReadBuffer(b, 8);  // 4 from the failed write above, then 4
}
