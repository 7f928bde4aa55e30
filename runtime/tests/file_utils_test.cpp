// File existence, deletion, creation of an empty file, renaming and path
// expansion.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "runtime/FileUtils.h"
#include "runtime/tests/TempDir.h"

// FileExists follows links. A link to a file counts, while a link to a directory or to nothing
// does not. /dev/null counts although it is not a regular file.
TEST(FileUtils, FileExistsFollowsLinksAndIsFalseForDirectories) {
    TempDir dir;
    // Native paths go to std::filesystem and POSIX calls, and File names go to the functions under
    // test.
    WriteFileBytes(dir.Native("file"), {1});
    std::filesystem::create_directory(dir.Native("sub"));
    std::filesystem::create_symlink(dir.Native("file"), dir.Native("to-file"));
    std::filesystem::create_symlink(dir.Native("sub"), dir.Native("to-sub"));
    // "gone" is never created, so "dangling" points nowhere.
    std::filesystem::create_symlink(dir.Native("gone"), dir.Native("dangling"));

    EXPECT_TRUE(FileExists(dir.File("file")));
    EXPECT_TRUE(FileExists(dir.File("to-file")));
    EXPECT_FALSE(FileExists(dir.File("sub")));
    EXPECT_FALSE(FileExists(dir.File("to-sub")));
    EXPECT_FALSE(FileExists(dir.File("dangling")));
    EXPECT_FALSE(FileExists(dir.File("missing")));
    EXPECT_TRUE(FileExists(u"/dev/null"));
}

TEST(FileUtils, DeleteFileRemovesTheLinkNotItsTarget) {
    TempDir dir;
    WriteFileBytes(dir.Native("file"), {1});
    std::filesystem::create_symlink(dir.Native("file"), dir.Native("link"));
    // Deleting the link leaves its target in place; once the file itself is gone, a second delete
    // of it returns false.
    EXPECT_TRUE(DeleteFile(dir.File("link")));
    EXPECT_TRUE(FileExists(dir.File("file")));
    EXPECT_TRUE(DeleteFile(dir.File("file")));
    EXPECT_FALSE(DeleteFile(dir.File("file")));
}

TEST(FileUtils, DeleteFileRefusesReadOnlyAndNonRegularFilesAndSaysWhy) {
    // Decided by the file's mode and type, so the refusal holds for root too.
    TempDir dir;
    WriteFileBytes(dir.Native("read-only"), {1});
    // 0444 clears every write bit, and mkfifo makes a named pipe, which is not a regular file; the
    // test stops if the pipe cannot be made.
    chmod(dir.Native("read-only").c_str(), 0444);
    ASSERT_EQ(mkfifo(dir.Native("pipe").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.Native("sub"));
    const struct {
        const char* name;
        const char16_t* reason;
    } refused[] = {{"read-only", u"Permission denied"},
                   {"pipe", u"Not a regular file"},
                   {"sub", u"Is a directory"}};
    for (const auto& c : refused) {
        EXPECT_EQ(DeleteRefusal(dir.File(c.name)), c.reason) << c.name;
        EXPECT_FALSE(DeleteFile(dir.File(c.name))) << c.name;
        // symlink_status does not follow links, so this checks that the entry itself is still
        // there.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir.Native(c.name))))
            << c.name;
    }
    // A link to a read-only file is a file of its own and may go.
    std::filesystem::create_symlink(dir.Native("read-only"), dir.Native("link"));
    // An empty reason means nothing refuses the deletion; a missing file also gives an empty
    // reason.
    EXPECT_EQ(DeleteRefusal(dir.File("link")), u"");
    EXPECT_TRUE(DeleteFile(dir.File("link")));
    EXPECT_EQ(DeleteRefusal(dir.File("missing")), u"");
    EXPECT_FALSE(IsRegularFile(dir.File("pipe")));
    EXPECT_TRUE(IsRegularFile(dir.File("read-only")));
}

TEST(FileUtils, ANameHoldingNulActsOnNoFile) {
    // The OS would read the name up to the NUL: "keep".
    TempDir dir;
    WriteFileBytes(dir.Native("keep"), {1, 2, 3});
    // Every call below must fail without touching "keep", which is checked at the end by reading
    // its three bytes back.
    const UnicodeString withNul = dir.File("keep") + UnicodeString(1, u'\0') + u".aes";
    EXPECT_FALSE(FileExists(withNul));
    EXPECT_FALSE(IsRegularFile(withNul));
    EXPECT_EQ(DeleteRefusal(withNul), u"The file name holds a NUL character");
    EXPECT_FALSE(DeleteFile(withNul));
    EXPECT_EQ(CreateEmptyFile(withNul), kInvalidHandle);
    int error = 0;
    // CreateFileBeside reports failure with an empty name and sets error, here to EINVAL.
    EXPECT_EQ(CreateFileBeside(withNul, error), u"");
    EXPECT_EQ(error, EINVAL);
    EXPECT_FALSE(RenameFile(dir.File("keep"), withNul, error));
    EXPECT_EQ(ReadFileBytes(dir.Native("keep")), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(FileUtils, CreateFileBesideAndRenameFileReplaceInOneStep) {
    TempDir dir;
    WriteFileBytes(dir.Native("out"), {9});
    int error = 0;
    // Two calls for the same target give distinct names in the target's directory, each an empty
    // file with mode 0600. One can be filled and then renamed over the target.
    const UnicodeString first = CreateFileBeside(dir.File("out"), error);
    const UnicodeString second = CreateFileBeside(dir.File("out"), error);
    ASSERT_NE(first, u"");
    EXPECT_NE(first, second);
    EXPECT_EQ(std::filesystem::path(NativePath(first)).parent_path(), dir.Path());
    struct stat st;
    ASSERT_EQ(stat(NativePath(first).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    WriteFileBytes(NativePath(first), {4, 5});
    // The rename replaces the existing "out", and afterwards the temporary name no longer exists.
    EXPECT_TRUE(RenameFile(first, dir.File("out"), error));
    EXPECT_EQ(ReadFileBytes(dir.Native("out")), (std::vector<uint8_t>{4, 5}));
    EXPECT_FALSE(FileExists(first));
    // The reason of the step that failed comes back.
    EXPECT_EQ(CreateFileBeside(dir.File("no-dir/out"), error), u"");
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(RenameFile(dir.File("missing"), dir.File("out"), error));
    EXPECT_EQ(error, ENOENT);
}

TEST(FileUtils, CreateEmptyFileCreatesOrTruncatesPrivately) {
    TempDir dir;
    WriteFileBytes(dir.Native("old"), {1, 2, 3});
    // "new" is created and "old" is cut from three bytes to zero; only the newly made file is
    // checked for mode 0600.
    for (const char* name : {"new", "old"}) {
        THandle handle = CreateEmptyFile(dir.File(name));
        ASSERT_NE(handle, kInvalidHandle) << name;
        EXPECT_TRUE(CloseHandle(handle));
        struct stat st;
        ASSERT_EQ(stat(dir.Native(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 0) << name;
        if (std::string(name) == "new") {
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
    }
    EXPECT_EQ(CreateEmptyFile(dir.File("no-dir/x")), kInvalidHandle);
    // CloseHandle returns false for kInvalidHandle.
    EXPECT_FALSE(CloseHandle(kInvalidHandle));
}

TEST(FileUtils, ExpandFileNameMakesFullPathsByName) {
    const std::string cwd = std::filesystem::current_path().string();
    // A relative name is joined to the current directory, and . and .. are resolved by name alone,
    // so "a/./b/../c.txt" becomes cwd/a/c.txt. /x/y/../z need not exist, and an empty name stays
    // empty.
    EXPECT_EQ(UnicodeToUtf8Lenient(ExpandFileName(u"a/./b/../c.txt")), cwd + "/a/c.txt");
    EXPECT_EQ(ExpandFileName(u"/x/y/../z"), u"/x/z");
    EXPECT_EQ(ExpandFileName(u""), u"");
}
