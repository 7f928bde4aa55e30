// Exception messages, what() in UTF-8, Format and CreateFmt.
#include "runtime/Exception.h"

#include <gtest/gtest.h>

// what() gives the message converted to UTF-8, so é, one UTF-16 unit, becomes the two bytes C3 A9.
TEST(Exception, WhatGivesTheMessageInUtf8) {
    Exception e(u"caf\u00E9");
    EXPECT_EQ(e.Message(), u"caf\u00E9");
    EXPECT_STREQ(e.what(), "caf\xC3\xA9");
}

TEST(Format, ReplacesDirectivesInOrder) {
    EXPECT_EQ(Format(u"Bad Type (%d)", {5}), u"Bad Type (5)");
    // Directives take arguments left to right and %% takes none. The minimum int is written as
    // -2147483647 - 1 because the literal 2147483648 does not fit in int.
    EXPECT_EQ(Format(u"%d|%s|%d%%", {-2147483647 - 1, u"x", 0}), u"-2147483648|x|0%");
    EXPECT_EQ(Format(u"no directive", {}), u"no directive");
}

TEST(Format, RaisesConvertErrorOnBadDirectiveOrArgument) {
    // %d and %x are given text, %s is given the integer 1, and "50%" ends in a lone percent sign;
    // each message quotes the whole format.
    const UnicodeString bad[] = {u"%d", u"%x", u"%s", u"50%"};
    for (const UnicodeString& format : bad) {
        try {
            Format(format, {format == u"%s" ? TFormatArg(1) : TFormatArg(u"text")});
            ADD_FAILURE() << "accepted a bad format";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(),
                      u"Format '" + format + u"' invalid or incompatible with argument");
        }
    }
    // Too few arguments for the directives also raises EConvertError.
    EXPECT_THROW(Format(u"%d %d", {1}), EConvertError);
}

TEST(Exception, CreateFmtBuildsTheRequestedClass) {
    Exception plain = Exception::CreateFmt(u"%s!", {u"stop"});
    EXPECT_EQ(plain.Message(), u"stop!");
    try {
        // The template argument picks the class that is built, so the EConvertError handler
        // catches it; without it CreateFmt gives a plain Exception.
        throw Exception::CreateFmt<EConvertError>(u"Bad Type (%d)", {200});
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), u"Bad Type (200)");
    }
}
