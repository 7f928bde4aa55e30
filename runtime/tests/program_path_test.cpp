// The program file's path and the directory part of a path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "runtime/ProgramPath.h"

// The path must be absolute and executable, and its last component must be this test binary's
// name, runtime_tests.
TEST(ProgramPath, ProgramFileNameIsTheAbsolutePathOfThisTestProgram) {
    const std::string path = UnicodeToUtf8Lenient(ProgramFileName());
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_EQ(access(path.c_str(), X_OK), 0);
    EXPECT_EQ(ExtractFileName(ProgramFileName()), u"runtime_tests");
}

// The result must not be resolved against the working directory, so it is compared after changing
// to / and then restored; a cwd longer than 4096 bytes makes getcwd return null and stops the
// test.
TEST(ProgramPath, ProgramFileNameDoesNotDependOnTheCurrentDirectory) {
    const UnicodeString before = ProgramFileName();
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(ProgramFileName(), before);
    ASSERT_EQ(chdir(saved), 0);
}

TEST(ProgramPath, TestSeamReplacesThePathUntilCleared) {
    const UnicodeString real = ProgramFileName();
    // While the seam holds a value, ProgramFileName returns it; an empty string clears it and the
    // real path comes back.
    SetProgramFileNameForTesting(u"/tmp/elsewhere/prog");
    EXPECT_EQ(ProgramFileName(), u"/tmp/elsewhere/prog");
    SetProgramFileNameForTesting(u"");
    EXPECT_EQ(ProgramFileName(), real);
}

TEST(ProgramPath, ExtractFilePathAndNameSplitAtTheLastSeparator) {
    struct Case {
        UnicodeString path, directory, name;
    };
    // The directory part keeps its trailing separator. A trailing slash leaves an empty name, a
    // bare name has an empty directory, and non-ASCII characters split like any others.
    const Case cases[] = {
        {u"/opt/talvor/Talvor", u"/opt/talvor/", u"Talvor"},
        {u"/Talvor", u"/", u"Talvor"},
        {u"/opt/talvor/", u"/opt/talvor/", u""},
        {u"Talvor", u"", u"Talvor"},
        {u"", u"", u""},
        {u"/d\u00e9j\u00e0/x", u"/d\u00e9j\u00e0/", u"x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.path), c.directory) << UnicodeToUtf8Lenient(c.path);
        EXPECT_EQ(ExtractFileName(c.path), c.name) << UnicodeToUtf8Lenient(c.path);
    }
}
