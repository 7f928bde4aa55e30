// EKelvane and TConvert: constructors, AType, ownership and every
// byte-string operation.
#include "components/MiscObj.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/errors.h"
#include "engine/tests/seams/failure_seams.h"
#include "runtime/Encoding.h"

namespace {
// Keeps the low 8 bits of each int, so a table can be written with plain literals.
TBytes B(std::initializer_list<int> bytes) {
    TBytes out;
    for (int b : bytes) out.push_back(static_cast<uint8_t>(b));
    return out;
}

// The content, after checking that the terminating zero follows it.
TBytes NulTerminated(const TPlainBuffer& buffer) {
    // A buffer that tests false yields an empty result after the failure is recorded, so the
    // checks below never read through it.
    EXPECT_TRUE(buffer);
    if (!buffer)
        return {};
    // Reads the byte at index Size, so the buffer must hold Size + 1 bytes with a zero last.
    EXPECT_EQ(buffer.Data()[buffer.Size()], 0) << "no terminating zero";
    return TBytes(buffer.Data(), buffer.Data() + buffer.Size());
}

// Kind Identifier is how an enumeration value arrives from a stream, so AType can be written by
// its name.
TStoredValue StoredIdentifier(const UnicodeString& name) {
    TStoredValue value;
    value.Kind = TStoredValue::TKind::Identifier;
    value.Text = name;
    return value;
}

// é and € differ under the two rules: é is one byte either way as its code allows, € has a code
// above 255; kMisuse is the text StringToTBytes raises.
const UnicodeString kE9 = u"\u00E9";
const UnicodeString kEuro = u"\u20AC";
const UnicodeString kMisuse = u"Misuse of this function: Unicode characters are not accepted!";
}  // namespace

TEST(EKelvane, CodeConstructorTakesTheEngineMessage) {
    struct {
        int32_t code;
        const char16_t* message;
    } const cases[] = {
        {kErrRandom, u"error : the generation of random int fails!"},
        {kErrNullPointer, u"error : a pointer is NULL!"},
        {kErrPadding,
         u"error : in AES, the cipher text cannot be decrypted because the padding is not "
         u"correct!"},
        {-300, u"error : the length of the RSA modulus must be 2048, 3072 or 4096 ! \n"},
        {0, u"unknown error!"},
        {7, u"unknown error!"},
        {-6, u"unknown error!"},
        {INT32_MIN, u"unknown error!"},
    };
    // Known engine codes give their fixed messages; 0, 7, -6 and INT32_MIN give "unknown error!",
    // and in every case the code is kept as passed.
    for (const auto& c : cases) {
        const EKelvane e(c.code);
        EXPECT_EQ(e.Message(), c.message) << c.code;
        EXPECT_EQ(e.Code(), c.code);
    }
}

TEST(EKelvane, MessageConstructorKeepsTheMessageAndCodeZero) {
    // The text constructor sets code 0, and what() returns the same message as 8-bit text.
    const EKelvane e(kMisuse);
    EXPECT_EQ(e.Message(), kMisuse);
    EXPECT_EQ(e.Code(), 0);
    EXPECT_STREQ(e.what(), "Misuse of this function: Unicode characters are not accepted!");
}

TEST(EKelvane, CreateFmtGivesCodeZero) {
    try {
        // CreateFmt fills %d with 9 and, like the text constructor, leaves the code at 0.
        throw Exception::CreateFmt<EKelvane>(u"Bad Type (%d)", {9});
    } catch (const EKelvane& e) {
        EXPECT_EQ(e.Message(), u"Bad Type (9)");
        EXPECT_EQ(e.Code(), 0);
    }
}

TEST(EKelvane, WithoutEngineMemoryReportsUnknownErrorWithTheCode) {
    // Engine allocation fails from the first call while the exception is built, so only the
    // fallback message is possible; the seam is switched off with -1 before the checks so later
    // tests are not affected.
    EngineAllocFailAfter(0);
    const EKelvane e(kErrRandom);
    EngineAllocFailAfter(-1);
    EXPECT_EQ(e.Message(), u"unknown error!");
    EXPECT_EQ(e.Code(), kErrRandom);
}

TEST(TConvert, ConstructorsSetTheFormat) {
    EXPECT_EQ(TConvert().GetAType(), TConvertType::hexa);
    EXPECT_EQ(TConvert(TConvertType::raw).GetAType(), TConvertType::raw);
    // A value outside the enumeration is stored and returned unchanged by the constructor and by
    // SetAType.
    const auto outOfRange = static_cast<TConvertType>(200);
    EXPECT_EQ(TConvert(outOfRange).GetAType(), outOfRange);
    TComponent owner;
    // Not deleted here: owner destroys it when it leaves scope, as the test below shows.
    auto* owned = new TConvert(&owner);
    EXPECT_EQ(owned->GetAType(), TConvertType::hexa);
    EXPECT_EQ(owned->Owner(), &owner);
    owned->SetAType(outOfRange);
    EXPECT_EQ(owned->GetAType(), outOfRange);
}

TEST(TConvert, WithoutOwnerIsInNoListAndFreedByItsMaker) {
    // bystander shows that an unowned converter is added to no other component's list.
    TComponent bystander;
    auto converter = std::make_unique<TConvert>(TConvertType::base32);
    EXPECT_EQ(converter->Owner(), nullptr);
    EXPECT_EQ(converter->ComponentCount(), 0);
    EXPECT_EQ(converter->GetName(), u"");
    EXPECT_EQ(converter->GetTag(), 0);
    EXPECT_EQ(bystander.ComponentCount(), 0);
}

TEST(TConvert, OwnedConvertersAreDestroyedWithTheirOwner) {
    struct Counted : TConvert {
        Counted(TComponent* owner, int* count) : TConvert(owner), count(count) {}
        // Bumps a shared counter, so the test can count destructions done by owner.
        ~Counted() override { ++*count; }
        int* count;
    };
    int destroyed = 0;
    auto* owner = new TComponent();
    auto* first = new Counted(owner, &destroyed);
    new Counted(owner, &destroyed);
    // Deleting an owned child directly takes it out of owner's list (2 to 1), so deleting owner
    // then destroys only the second; a total of 2 means neither is missed or destroyed twice.
    delete first;
    EXPECT_EQ(owner->ComponentCount(), 1);
    delete owner;
    EXPECT_EQ(destroyed, 2);
}

TEST(TConvert, ClassInfoCreatesByNameAndPublishesAType) {
    RegisterClass(TConvert::ClassInfo());
    const TComponentClass* found = FindClass("TConvert");
    ASSERT_NE(found, nullptr);
    TComponent owner;
    auto* made = dynamic_cast<TConvert*>(found->Create(&owner));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Owner(), &owner);
    EXPECT_EQ(made->GetAType(), TConvertType::hexa);

    const TPublishedProperty* aType = FindProperty(made->ClassType(), "AType");
    ASSERT_NE(aType, nullptr);
    // The default is kept as the identifier text, matching the hexa a constructor without
    // arguments sets.
    EXPECT_EQ(aType->Default, "hexa");
    const std::pair<const char16_t*, TConvertType> names[] = {
        {u"base64", TConvertType::base64},
        {u"hexa", TConvertType::hexa},
        {u"base64url", TConvertType::base64url},
        {u"base32", TConvertType::base32},
        {u"raw", TConvertType::raw}};
    // Each of the five enumeration names, written as an identifier, selects its own value.
    for (const auto& [name, value] : names) {
        aType->Write(*made, StoredIdentifier(name));
        EXPECT_EQ(made->GetAType(), value);
    }
    // A name outside the enumeration raises EReadError instead of leaving a value.
    EXPECT_THROW(aType->Write(*made, StoredIdentifier(u"base58")), EReadError);
    for (const char* name : {"Name", "Tag", "Version"}) {
        EXPECT_NE(FindProperty(made->ClassType(), name), nullptr) << name;
    }
}

TEST(TConvert, EmptyStringGivesEmptyResultsAndOneZeroByteBuffers) {
    const TConvert c;
    // Empty input gives empty containers and lengths of 0, yet each buffer operation still returns
    // a buffer holding just its terminating zero; msgLen starts at -1 so that setting it to 0 is
    // seen.
    EXPECT_TRUE(c.StringToByteArray(u"").empty());
    EXPECT_TRUE(c.StringToTBytes(u"").empty());
    EXPECT_EQ(c.TestUnicode(u""), 0);
    EXPECT_EQ(c.PAnsiCharFromUnicodeLength(u""), 0);
    EXPECT_EQ(c.StringToUnicode(u""), u"");
    EXPECT_EQ(c.TBytesToString({}), u"");
    EXPECT_EQ(NulTerminated(c.StringToPAnsiChar(u"")), TBytes{});
    EXPECT_EQ(NulTerminated(c.UnicodeToPAnsiChar(u"")), TBytes{});
    for (TUnicode u : {TUnicode::noUni, TUnicode::yesUni}) {
        int32_t msgLen = -1;
        EXPECT_EQ(NulTerminated(c.StringToBuffer(u"", u, msgLen)), TBytes{});
        EXPECT_EQ(msgLen, 0);
        EXPECT_EQ(NulTerminated(c.StringToBufferA(u"", u)), TBytes{});
    }
}

// Both rules over one table: the one-byte-per-character content, the UTF-8
// content, and TestUnicode. Every u value but yesUni takes the one-byte rule.
TEST(TConvert, BufferContentUnderBothRules) {
    struct {
        UnicodeString text;
        TBytes oneByte;
        TBytes utf8;
        int32_t testUnicode;
    } const cases[] = {
        {u"AB", B({0x41, 0x42}), B({0x41, 0x42}), 0},
        {kE9, B({0xE9}), B({0xC3, 0xA9}), 0},
        {kEuro, B({0x80}), B({0xE2, 0x82, 0xAC}), 1},
        {UnicodeString{u'A', 0, u'B'}, B({0x41, 0x00, 0x42}), B({0x41, 0x00, 0x42}), 0},
        {u"\u00FF\u0100", B({0xFF, '?'}), B({0xC3, 0xBF, 0xC4, 0x80}), 1},
        {u"x\u0152\u00E9", B({'x', 0x8C, 0xE9}), B({'x', 0xC5, 0x92, 0xC3, 0xA9}), 1},
        {u"\U0001F600", B({'?', '?'}), B({0xF0, 0x9F, 0x98, 0x80}), 1},
    };
    // In these rows TestUnicode is 1 exactly where a character lies above U+00FF; the one-byte
    // rule maps U+20AC to 80 and U+0152 to 8C, gives '?' for a character with no byte (two for the
    // emoji, one per UTF-16 unit), and keeps an embedded zero, which counts in the lengths.
    const TConvert c;
    for (const auto& k : cases) {
        EXPECT_EQ(c.StringToByteArray(k.text), k.oneByte);
        EXPECT_EQ(NulTerminated(c.StringToPAnsiChar(k.text)), k.oneByte);
        EXPECT_EQ(NulTerminated(c.UnicodeToPAnsiChar(k.text)), k.utf8);
        EXPECT_EQ(c.PAnsiCharFromUnicodeLength(k.text), static_cast<int32_t>(k.utf8.size()));
        EXPECT_EQ(c.TestUnicode(k.text), k.testUnicode);

        // The value 7 is neither noUni nor yesUni and takes the one-byte rule, not UTF-8.
        for (auto u : {TUnicode::noUni, TUnicode::yesUni, static_cast<TUnicode>(7)}) {
            const TBytes& expected = u == TUnicode::yesUni ? k.utf8 : k.oneByte;
            int32_t msgLen = -1;
            EXPECT_EQ(NulTerminated(c.StringToBuffer(k.text, u, msgLen)), expected);
            // msgLen is the content length without the terminator, e.g. 3 for € under yesUni.
            EXPECT_EQ(msgLen, static_cast<int32_t>(expected.size()));
            EXPECT_EQ(NulTerminated(c.StringToBufferA(k.text, u)), expected);
        }
    }
}

TEST(TConvert, ThirtyTwoCharacterKeyGivesThirtyThreeByteBuffer) {
    const UnicodeString key = u"9f4c2e7a05b3d86c4a9e07f2c5d83b6e";
    // 32 characters give Size 32; comparing 33 bytes takes in the literal's own zero and so checks
    // the terminator too.
    const TPlainBuffer buffer = TConvert().StringToBufferA(key, TUnicode::noUni);
    ASSERT_EQ(buffer.Size(), 32u);
    EXPECT_EQ(std::memcmp(buffer.Data(), "9f4c2e7a05b3d86c4a9e07f2c5d83b6e", 33), 0);
}

TEST(TConvert, UnpairedSurrogatesTakeTheReplacementCharacterInBothUtf8Operations) {
    const TConvert c;
    // A high surrogate with no low one, or a low one alone, becomes U+FFFD, EF BF BD; a proper
    // pair stays one four-byte sequence, and the computed length must equal the bytes produced.
    const UnicodeString texts[] = {UnicodeString(1, 0xD800), UnicodeString(1, 0xDFFF),
                                   UnicodeString{u'a', 0xDC00, 0xD800, u'b'},
                                   UnicodeString{0xD83D, 0xDE00, 0xD83D}};
    for (const UnicodeString& text : texts) {
        const TBytes bytes = NulTerminated(c.UnicodeToPAnsiChar(text));
        EXPECT_EQ(c.PAnsiCharFromUnicodeLength(text), static_cast<int32_t>(bytes.size()));
        int32_t msgLen = -1;
        EXPECT_EQ(NulTerminated(c.StringToBuffer(text, TUnicode::yesUni, msgLen)), bytes);
        EXPECT_EQ(msgLen, static_cast<int32_t>(bytes.size()));
    }
    EXPECT_EQ(NulTerminated(c.UnicodeToPAnsiChar(texts[0])), B({0xEF, 0xBF, 0xBD}));
    EXPECT_EQ(NulTerminated(c.UnicodeToPAnsiChar(texts[2])),
              B({'a', 0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD, 'b'}));
    EXPECT_EQ(NulTerminated(c.UnicodeToPAnsiChar(texts[3])),
              B({0xF0, 0x9F, 0x98, 0x80, 0xEF, 0xBF, 0xBD}));
}

TEST(TConvert, StringToUnicodeDecodesTheOneByteFormAsUtf8) {
    const TConvert c;
    // Each character's one-byte form is decoded as UTF-8, so U+00C3 U+00A9 give the bytes C3 A9,
    // which decode to é.
    EXPECT_EQ(c.StringToUnicode(u"\u00C3\u00A9"), kE9);
    EXPECT_EQ(c.StringToUnicode(u"AB"), u"AB");
    EXPECT_EQ(c.StringToUnicode(UnicodeString{u'A', 0}), (UnicodeString{u'A', 0}));
    // U+20AC gives the byte 0x80 of the ANSI form, so these three characters
    // are the bytes E2 80 A2: the UTF-8 of U+2022.
    EXPECT_EQ(c.StringToUnicode(u"\u00E2\u20AC\u00A2"), u"\u2022");
}

TEST(TConvert, StringToUnicodeRaisesTheEncodingErrorOnIllFormedBytes) {
    const TConvert c;
    // The single byte E9 is a lead with nothing after it, C3 is cut short, ED A0 80 encodes a
    // surrogate, which UTF-8 forbids, and A followed by 80 has a continuation byte with no lead.
    const UnicodeString texts[] = {kE9, u"\u00C3", u"\u00ED\u00A0\u0080", u"A\u20AC"};
    for (const UnicodeString& text : texts) {
        // Only EEncodingError with the no-mapping message passes; acceptance or an EKelvane each
        // fail the test.
        try {
            c.StringToUnicode(text);
            ADD_FAILURE() << "accepted ill-formed UTF-8";
        } catch (const EKelvane&) {
            ADD_FAILURE() << "raised EKelvane instead of the encoding error";
        } catch (const EEncodingError& e) {
            EXPECT_EQ(e.Message(), kNoMappingForUnicodeCharacter);
        }
    }
}

TEST(TConvert, StringToTBytesAcceptsAsciiOnly) {
    const TConvert c;
    // Codes 0 to 127 map one to one, zero included; any character of 128 or more, a lone surrogate
    // included, raises EKelvane with kMisuse and code 0.
    EXPECT_EQ(c.StringToTBytes(UnicodeString{u'A', 0, 0x7F}), B({0x41, 0x00, 0x7F}));
    const UnicodeString rejected[] = {u"\u0080", kE9, u"ab\u00FF", kEuro, UnicodeString(1, 0xD800)};
    for (const UnicodeString& text : rejected) {
        try {
            c.StringToTBytes(text);
            ADD_FAILURE() << "accepted a character of 128 or more";
        } catch (const EKelvane& e) {
            EXPECT_EQ(e.Message(), kMisuse);
            EXPECT_EQ(e.Code(), 0);
        }
    }
}

TEST(TConvert, TBytesToStringGivesOneCharacterPerByte) {
    const TConvert c;
    EXPECT_EQ(c.TBytesToString(B({0x00, 0xFF})), (UnicodeString{0, 0xFF}));
    UnicodeString all;
    // All 256 one-byte characters go through StringToByteArray and back unchanged, so the two are
    // inverse over U+0000 to U+00FF.
    for (int i = 0; i < 256; ++i) all += static_cast<char16_t>(i);
    EXPECT_EQ(c.TBytesToString(c.StringToByteArray(all)), all);
}

TEST(TConvert, BufferOperationsRaiseOutOfMemoryWhenThePlainAllocationFails) {
    const TConvert c;
    // Preset to 5 so the test can show that a failed StringToBuffer leaves it unchanged.
    int32_t msgLen = 5;
    // With plain allocation failing from the first call, each of the three buffer operations
    // raises EOutOfMemory; -1 switches the failure off again before the last check.
    PlainAllocFailAfter(0);
    EXPECT_THROW(c.StringToBufferA(u"key", TUnicode::noUni), EOutOfMemory);
    EXPECT_THROW(c.StringToBuffer(u"key", TUnicode::yesUni, msgLen), EOutOfMemory);
    EXPECT_THROW(c.UnicodeToPAnsiChar(u"key"), EOutOfMemory);
    PlainAllocFailAfter(-1);
    EXPECT_EQ(msgLen, 5);
}
