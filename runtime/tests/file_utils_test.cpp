// File existence, deletion, creation of an empty file and path expansion.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "runtime/FileUtils.h"
#include "runtime/tests/TempDir.h"

TEST(FileUtils, FileExistsFollowsLinksAndIsFalseForDirectories) {
    TempDir dir;
    WriteFileBytes(dir.Native("file"), {1});
    std::filesystem::create_directory(dir.Native("sub"));
    std::filesystem::create_symlink(dir.Native("file"), dir.Native("to-file"));
    std::filesystem::create_symlink(dir.Native("sub"), dir.Native("to-sub"));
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
    EXPECT_TRUE(DeleteFile(dir.File("link")));
    EXPECT_TRUE(FileExists(dir.File("file")));
    EXPECT_TRUE(DeleteFile(dir.File("file")));
    EXPECT_FALSE(DeleteFile(dir.File("file")));
}

TEST(FileUtils, CreateEmptyFileCreatesOrTruncatesPrivately) {
    TempDir dir;
    WriteFileBytes(dir.Native("old"), {1, 2, 3});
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
    EXPECT_FALSE(CloseHandle(kInvalidHandle));
}

TEST(FileUtils, ExpandFileNameMakesFullPathsByName) {
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(UnicodeToUtf8Lenient(ExpandFileName(u"a/./b/../c.txt")), cwd + "/a/c.txt");
    EXPECT_EQ(ExpandFileName(u"/x/y/../z"), u"/x/z");
    EXPECT_EQ(ExpandFileName(u""), u"");
}
