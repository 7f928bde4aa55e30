// TConvert's text formats, format conversions, key byte order and base58.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "components/MiscObj.h"
#include "components/tests/freed_memory_watch.h"
#include "engine/errors.h"
#include "engine/tests/seams/failure_seams.h"

namespace {

using namespace std::string_literals;
using T = TConvertType;
// kCodecFormats leaves out raw, which takes part in none of the encoder or decoder checks below;
// kBadType is a value the tests expect to be reported as "Bad Type (5)".
constexpr T kAllFormats[] = {T::base64, T::hexa, T::base64url, T::base32, T::raw};
constexpr T kCodecFormats[] = {T::base64, T::hexa, T::base64url, T::base32};
const T kBadType = static_cast<T>(5);

// Outcome of running a callable: whether an EKelvane was raised, with its code and message; code 0
// is also a real engine code, so tests check raised as well.
struct Raised {
    bool raised;
    int32_t code;
    UnicodeString message;
};

// Only EKelvane is caught; any other exception leaves this helper and fails the test through
// gtest, and a normal return gives {false, 0, ""}.
Raised KelvaneOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EKelvane& e) {
        return {true, e.Code(), e.Message()};
    }
    return {false, 0, u""};
}

// Each byte is the low 8 bits of one draw, so a fixed seed gives the same data on every run.
TBytes RandomData(std::mt19937& rng, size_t n) {
    TBytes data(n);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    return data;
}

// The content of a buffer after checking its terminating 0.
TBytes Content(const TPlainBuffer& buffer) {
    // Reads the element at index Size(), so the check relies on every buffer keeping one zero byte
    // past its content.
    EXPECT_EQ(buffer.Data()[buffer.Size()], 0) << "no terminating zero";
    return TBytes(buffer.Data(), buffer.Data() + buffer.Size());
}

// Widens each char to one UTF-16 unit, which is right only for the ASCII messages built here.
UnicodeString Ascii(const std::string& s) {
    return UnicodeString(s.begin(), s.end());
}

UnicodeString OpenSslBase64(const TBytes& data) {
    // Four characters per started group of three bytes plus the zero EVP_EncodeBlock writes after
    // them; 4 bytes give 4*2+1 = 9.
    std::vector<unsigned char> out(4 * ((data.size() + 2) / 3) + 1);
    // The returned count excludes that zero and includes the '=' padding, so n is exactly the text
    // length.
    const int n = EVP_EncodeBlock(out.data(), data.data(), static_cast<int>(data.size()));
    return UnicodeString(out.begin(), out.begin() + n);
}

TEST(ConvertFormats, OutputFormatLength) {
    struct Case {
        T type;
        int32_t n;
        int32_t size;
    };
    // Sizes count the terminating zero: base64 of 4 bytes is 8 characters plus 1 = 9, base32 of 6
    // bytes is two 8-character groups plus 1 = 17, and raw or a bad type gives n+1.
    const Case cases[] = {
        {T::base64, 0, 1},    {T::hexa, 0, 1},     {T::base64url, 0, 1}, {T::base32, 0, 1},
        {T::raw, 0, 1},       {kBadType, 0, 1},    {T::base64, 1, 5},    {T::hexa, 1, 3},
        {T::base64url, 1, 5}, {T::base32, 1, 9},   {T::raw, 1, 2},       {kBadType, 1, 2},
        {T::base64, 3, 5},    {T::base64, 4, 9},   {T::base32, 5, 9},    {T::base32, 6, 17},
        {T::hexa, 16, 33},    {T::base64, 16, 25}, {T::base32, 16, 33},  {T::raw, 16, 17},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TConvert(c.type).OutputFormatLength(c.n), c.size)
            << static_cast<int>(c.type) << " " << c.n;
}

// Decisions where the meaning is open: a negative count is an error with a
// clear message; a size beyond 32 bits is a range error.
TEST(ConvertFormats, NegativeCountsAreRejectedAndOverlongSizesRaiseRangeError) {
    // raw is not looped over because it answers a negative count with an empty text instead of
    // raising.
    for (T type : kCodecFormats) {
        const TConvert c(type);
        const uint8_t byte = 0;
        for (const auto& f : std::vector<std::function<void()>>{[&] { c.OutputFormatLength(-1); },
                                                                [&] { c.CharToFormat(&byte, -1); },
                                                                [&] { c.RandomString(-1); }}) {
            const Raised r = KelvaneOf(f);
            EXPECT_TRUE(r.raised);
            EXPECT_EQ(r.code, 0);
            EXPECT_EQ(r.message, u"Bad length (-1): a byte count cannot be negative");
        }
    }
    // Hexa needs 2*INT32_MAX+1 and raw INT32_MAX+1, neither of which fits 32 bits.
    EXPECT_THROW(TConvert(T::hexa).OutputFormatLength(INT32_MAX), ERangeError);
    EXPECT_THROW(TConvert(T::raw).OutputFormatLength(INT32_MAX), ERangeError);
    // 1610612733 = 3*536870911 bytes give 4*536870911 = 2147483644 characters plus 1, which still
    // fits under INT32_MAX.
    EXPECT_EQ(TConvert(T::base64).OutputFormatLength(1610612733), 2147483645);
    // raw gives the empty text for a count of 0 or less.
    EXPECT_EQ(TConvert(T::raw).CharToFormat(nullptr, -5), u"");
}

TEST(ConvertFormats, BadTypeIsReportedByTheByteConversions) {
    // 5, 6 and 255 are all tested as bad types; the message quotes the numeric value.
    for (int value : {5, 6, 255}) {
        const TConvert c(static_cast<T>(value));
        const uint8_t bytes[] = {1, 2};
        const UnicodeString message = Ascii("Bad Type (" + std::to_string(value) + ")");
        for (const auto& f : std::vector<std::function<void()>>{[&] { c.CharToFormat(bytes, 2); },
                                                                [&] { c.FormatToChar(u"0102"); },
                                                                [&] { c.RandomString(4); }}) {
            const Raised r = KelvaneOf(f);
            EXPECT_TRUE(r.raised);
            EXPECT_EQ(r.code, 0);
            EXPECT_EQ(r.message, message);
        }
        // Unlike the byte conversions, CharLength counts the characters and FormatToString gives
        // an empty text for a bad type, raising nothing.
        EXPECT_EQ(c.CharLength(u"abc"), 3);
        TConvert mutableConverter(static_cast<T>(value));
        EXPECT_EQ(mutableConverter.FormatToString(u"0102"), u"");
    }
}

// Every length 0..64 and a few large ones in every format: the text decodes
// to the same bytes, CharLength counts them, and base64 agrees with OpenSSL.
TEST(ConvertFormats, RoundTripsInEveryFormat) {
    // Lengths 0..64 reach every remainder modulo 3 and 5, so each padding case of base64 and
    // base32 is met; 1000 and 65537 add larger inputs.
    std::mt19937 rng(1106);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 64; ++n) lengths.push_back(n);
    for (size_t n : {1000u, 65537u}) lengths.push_back(n);
    for (size_t n : lengths) {
        const TBytes data = RandomData(rng, n);
        for (T type : kAllFormats) {
            const TConvert c(type);
            const UnicodeString text = c.CharToFormat(data.data(), static_cast<int32_t>(n));
            EXPECT_EQ(c.CharLength(text), static_cast<int32_t>(n));
            const TPlainBuffer back = c.FormatToChar(text);
            EXPECT_TRUE(Content(back) == data) << static_cast<int>(type) << " " << n;
            if (type != T::raw) {
                // For the codec formats the text plus its terminating zero is exactly the
                // predicted length.
                EXPECT_EQ(text.size() + 1,
                          static_cast<size_t>(c.OutputFormatLength(static_cast<int32_t>(n))));
            }
        }
        // The base64 text, padding included, must match OpenSSL's encoder byte for byte.
        EXPECT_EQ(TConvert(T::base64).CharToFormat(data.data(), static_cast<int32_t>(n)),
                  OpenSslBase64(data));
    }
}

TEST(ConvertFormats, EmptyTexts) {
    for (T type : kAllFormats) {
        TConvert c(type);
        EXPECT_EQ(c.CharToFormat(nullptr, 0), u"");
        EXPECT_EQ(c.CharLength(u""), 0);
        const TPlainBuffer buffer = c.FormatToChar(u"");
        // An empty text still gives a buffer whose only byte is the terminating zero checked by
        // Content.
        EXPECT_TRUE(Content(buffer).empty());
        EXPECT_EQ(c.FormatToString(u""), u"");
    }
}

TEST(ConvertFormats, FormatToCharCompletesAndSizesTexts) {
    struct Case {
        T type;
        UnicodeString text;
        TBytes bytes;  // CharLength of the text bytes
    };
    // Expected bytes are the whole buffer of CharLength bytes, e.g. hexa "ABC" gives 2 bytes, the
    // lone C padded to 0xC0, and base32 "M" (12 = 01100) padded with zero bits gives 0x60.
    const Case cases[] = {
        {T::base64, u"QQ", {0x41}},
        {T::base64, u"QUI", {0x41, 0x42}},
        {T::base64, u"Q", {0x40}},  // six bits and two zero bits
        {T::base64url, u"-_8", {0xFB, 0xFF}},
        {T::base32, u"M", {0x60}},
        {T::base32, u"IFBA", {0x41, 0x42}},
        {T::hexa, u"ABC", {0xAB, 0xC0}},
        // Separators count in CharLength: zeros follow the decoded bytes.
        {T::hexa, u"41-42", {0x41, 0x42, 0x00}},
        // Completed by the whole length, then decoded without its blanks.
        {T::base64, u"QUJD    REVG", {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0, 0, 0}},
        // The engine sees low bytes: U+0141 is "A"; U+0100 (low byte 0) ends the text.
        {T::hexa, u"\u0141B", {0xAB}},
        {T::hexa, u"AB\u0100CD", {0xAB, 0x00, 0x00}},
        {T::raw, u"A\u00FF\u0141\u0000"s, {0x41, 0xFF, 0x41, 0x00}},
    };
    // Both checks share one case: the buffer size equals CharLength, so any trailing zeros count.
    for (const auto& c : cases) {
        const TConvert converter(c.type);
        EXPECT_EQ(converter.CharLength(c.text), static_cast<int32_t>(c.bytes.size()));
        EXPECT_EQ(Content(converter.FormatToChar(c.text)), c.bytes)
            << static_cast<int>(c.type) << " " << UnicodeToUtf8Lenient(c.text);
    }
}

// A single blank in "QUJD REVG" is rejected although the run of four blanks in the previous test
// decoded, and lowercase base32 is rejected.
TEST(ConvertFormats, RejectedTextsRaiseTheEngineCode) {
    struct Case {
        T type;
        const char16_t* text;
        int32_t code;
        const char16_t* message;
    };
    const Case cases[] = {
        {T::base64, u"QU~=", kErrBase64, u"error : the string is not a base64 string"},
        {T::base64, u"QUJD REVG", kErrBase64, u"error : the string is not a base64 string"},
        {T::base64url, u"QU{=", kErrBase64, u"error : the string is not a base64 string"},
        {T::base32, u"ifba====", kErrBase32, u"error : the string is not a base32 string"},
    };
    for (const auto& c : cases) {
        const Raised r = KelvaneOf([&] { TConvert(c.type).FormatToChar(c.text); });
        EXPECT_TRUE(r.raised) << UnicodeToUtf8Lenient(c.text);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.message, c.message);
    }
}

// The text is built before any failure is armed, so only the call under test meets it.
TEST(ConvertFormats, AllocationFailures) {
    const uint8_t bytes[] = {1, 2, 3};
    for (T type : kCodecFormats) {
        const TConvert c(type);
        const UnicodeString text = c.CharToFormat(bytes, 3);
        // 0 lets no engine allocation succeed; -1 turns the failure off again so later steps run
        // normally.
        EngineAllocFailAfter(0);
        EXPECT_EQ(KelvaneOf([&] { c.CharToFormat(bytes, 3); }).code, kErrCodecMalloc);
        if (type != T::hexa) {  // the hexa decoder allocates nothing
            EXPECT_EQ(KelvaneOf([&] { c.FormatToChar(text); }).code, kErrCodecMalloc);
        }
        EngineAllocFailAfter(-1);
        // The text buffer, then the result buffer.
        for (int successes : {0, 1}) {
            // With 0 successes the first plain allocation fails, with 1 the second, covering both
            // buffers FormatToChar needs.
            PlainAllocFailAfter(successes);
            EXPECT_THROW(c.FormatToChar(text), EOutOfMemory);
            PlainAllocFailAfter(-1);
        }
    }
}

TEST(ConvertFormats, FormatToString) {
    struct Case {
        T type;
        UnicodeString text;
        UnicodeString result;
    };
    // Results hold one character per decoded byte, U+0000..U+00FF; hexa "41424" yields AB, and
    // unlike FormatToChar the blanks in base64 add no zero bytes.
    const Case cases[] = {
        {T::raw, u"\u0141 raw \u0000!"s, u"\u0141 raw \u0000!"s},
        {T::hexa, u"414243", u"ABC"},
        {T::hexa, u"41424", u"AB"},  // a last single digit is ignored
        {T::hexa, u"00ff7F", u"\u0000\u00FF\u007F"s},
        {T::base64, u"QUJD", u"ABC"},
        {T::base64, u"QUI", u"AB"},
        {T::base64url, u"-_8=", u"\u00FB\u00FF"},
        {T::base32, u"IFBA====", u"AB"},
        // No zero bytes for the blanks.
        {T::base64, u"QUJD    REVG", u"ABCDEF"},
    };
    for (const auto& c : cases) {
        TConvert converter(c.type);
        EXPECT_EQ(converter.FormatToString(c.text), c.result) << UnicodeToUtf8Lenient(c.text);
    }
}

TEST(ConvertFormats, FormatToStringRaisesConvertErrorForABadHexaPair) {
    // A default converter is hexa, as the other tests show through GetAType.
    TConvert c;
    // Pairs are read two characters at a time with a '$' prefix: "41-42" splits into 41, -4, 2,
    // and the second pair fails as "$-4".
    for (const auto& [text, message] : {std::pair{u"41-42", u"'$-4' is not a valid integer value"},
                                        std::pair{u"41 42", u"'$ 4' is not a valid integer value"},
                                        std::pair{u"4g", u"'$4g' is not a valid integer value"}}) {
        try {
            c.FormatToString(text);
            ADD_FAILURE() << "nothing raised for " << UnicodeToUtf8Lenient(text);
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
    // A base64 decoding failure surfaces as EKelvane, not EConvertError.
    EXPECT_THROW(TConvert(T::base64).FormatToString(u"QU~="), EKelvane);
}

TEST(ConvertFormats, StringLevelMethods) {
    TConvert hexa;
    // StringToFormat maps each character through Windows-1252 (U+20AC to 0x80), while
    // UnicodeStringToFormat writes UTF-8: é becomes C3 A9.
    EXPECT_EQ(hexa.StringToFormat(u"AB"), u"4142");
    EXPECT_EQ(hexa.StringToFormat(u"\u20AC\u00E9"), u"80E9");  // Windows-1252 for U+20AC
    EXPECT_EQ(hexa.UnicodeStringToFormat(u"\u00E9"), u"C3A9");
    EXPECT_EQ(hexa.FormatToUnicodeString(u"C3A9"), u"\u00E9");
    // A lone E9 byte is not valid UTF-8, so decoding it as Unicode raises EEncodingError.
    EXPECT_THROW(hexa.FormatToUnicodeString(u"E9"), EEncodingError);
    // U+20AC is E2 82 AC in UTF-8, three bytes that make the four base64 characters "4oKs".
    EXPECT_EQ(TConvert(T::base64).UnicodeStringToFormat(u"\u20AC"), u"4oKs");

    std::mt19937 rng(3);
    for (T type : kAllFormats) {
        TConvert c(type);
        UnicodeString text;
        // Forty characters in U+0000..U+00FF must survive StringToFormat then FormatToString in
        // every format, raw included.
        for (int i = 0; i < 40; ++i) text += static_cast<char16_t>(rng() % 256);
        EXPECT_EQ(c.FormatToString(c.StringToFormat(text)), text) << static_cast<int>(type);
        // U+1F600 is a surrogate pair in UTF-16 and four bytes in UTF-8, so the round trip covers
        // multi-unit characters.
        const UnicodeString unicode = u"clé \u20AC \U0001F600";
        EXPECT_EQ(c.FormatToUnicodeString(c.UnicodeStringToFormat(unicode)), unicode);
    }
}

TEST(ConvertFormats, RandomString) {
    // The count is in bytes: 16 random bytes give 32 uppercase hexa digits, 24 base64 characters
    // ending in "==" since 16 = 3*5+1, and 32 base32 characters.
    const UnicodeString hexa = TConvert(T::hexa).RandomString(16);
    ASSERT_EQ(hexa.size(), 32u);
    for (char16_t ch : hexa) EXPECT_TRUE((ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'F'));
    // Two draws of 16 random bytes are expected to differ; equal results would mean the generator
    // repeats.
    EXPECT_NE(TConvert(T::hexa).RandomString(16), hexa);
    const UnicodeString base64 = TConvert(T::base64).RandomString(16);
    ASSERT_EQ(base64.size(), 24u);
    EXPECT_EQ(base64.substr(22), u"==");
    EXPECT_EQ(TConvert(T::base32).RandomString(16).size(), 32u);
    EXPECT_EQ(TConvert(T::raw).RandomString(16).size(), 16u);
    EXPECT_EQ(TConvert(T::hexa).RandomString(0), u"");

    // Forced failure is switched off before the checks so a failed expectation cannot leave it on
    // for later tests.
    RandomSetFailureForTesting(1);
    const Raised r = KelvaneOf([] { TConvert().RandomString(16); });
    RandomSetFailureForTesting(0);
    EXPECT_EQ(r.code, kErrRandom);
    EXPECT_EQ(r.message, u"error : the generation of random int fails!");
}

// Pairs each conversion method with its source and target formats so the expected output can be
// built independently with CharToFormat.
struct FormatConversion {
    const char* name;
    UnicodeString (TConvert::*convert)(const UnicodeString&);
    T source;
    T target;
};
const FormatConversion kConversions[] = {
    {"Base64ToHexa", &TConvert::Base64ToHexa, T::base64, T::hexa},
    {"Base64urlToHexa", &TConvert::Base64urlToHexa, T::base64url, T::hexa},
    {"Base64urlToBase64", &TConvert::Base64urlToBase64, T::base64url, T::base64},
    {"HexaToBase64", &TConvert::HexaToBase64, T::hexa, T::base64},
    {"HexaToBase64url", &TConvert::HexaToBase64url, T::hexa, T::base64url},
    {"Base64ToBase64url", &TConvert::Base64ToBase64url, T::base64, T::base64url},
    {"Base32ToHexa", &TConvert::Base32ToHexa, T::base32, T::hexa},
    {"HexaToBase32", &TConvert::HexaToBase32, T::hexa, T::base32},
    {"Base32ToBase64url", &TConvert::Base32ToBase64url, T::base32, T::base64url},
    {"Base64urlToBase32", &TConvert::Base64urlToBase32, T::base64url, T::base32},
    {"Base32ToBase64", &TConvert::Base32ToBase64, T::base32, T::base64},
    {"Base64ToBase32", &TConvert::Base64ToBase32, T::base64, T::base32},
};

// Random bytes written in the source format come out as the same bytes
// written in the target format; FType is the caller's afterwards.
TEST(ConvertFormats, ConversionsAgreeWithTheFormatsAndRestoreFType) {
    std::mt19937 rng(1107);
    for (size_t n = 0; n <= 40; ++n) {
        const TBytes data = RandomData(rng, n);
        for (const auto& conversion : kConversions) {
            const UnicodeString source =
                TConvert(conversion.source).CharToFormat(data.data(), static_cast<int32_t>(n));
            const UnicodeString target =
                TConvert(conversion.target).CharToFormat(data.data(), static_cast<int32_t>(n));
            // The converter starts as raw, which no conversion uses, so a method that left FType
            // at its own source or target would be seen.
            TConvert c(T::raw);
            EXPECT_EQ((c.*conversion.convert)(source), target) << conversion.name << " " << n;
            EXPECT_EQ(c.GetAType(), T::raw) << conversion.name;
        }
    }
}

TEST(ConvertFormats, ConversionValues) {
    TConvert c;
    // Decoding accepts unpadded input such as "QUI" and "IFBA", while encoding always writes the
    // padding, "QUI=" and "IFBA====".
    EXPECT_EQ(c.Base64ToHexa(u"QUI"), u"4142");
    EXPECT_EQ(c.HexaToBase64(u"4142"), u"QUI=");
    EXPECT_EQ(c.HexaToBase64url(u"fbff"), u"-_8=");
    EXPECT_EQ(c.Base64ToBase32(u"QUI="), u"IFBA====");
    EXPECT_EQ(c.Base32ToHexa(u"IFBA"), u"4142");
    for (const auto& conversion : kConversions)
        EXPECT_EQ((c.*conversion.convert)(u""), u"") << conversion.name;
    // After every conversion in the table the default hexa type is still set.
    EXPECT_EQ(c.GetAType(), T::hexa);
}

// Only the bytes the text decodes to are converted: blanks and separators
// add no zero bytes.
TEST(ConvertFormats, ConversionsCarryOnlyTheDecodedBytes) {
    TConvert c;
    // "41 42" and "00:11:22:33" decode to 2 and 4 bytes only; hexa "ABC" carries the 2 bytes AB C0
    // with no further zeros.
    EXPECT_EQ(c.HexaToBase64(u"41 42"), u"QUI=");
    EXPECT_EQ(c.HexaToBase64(u"00:11:22:33"), u"ABEiMw==");
    EXPECT_EQ(c.HexaToBase32(u"ABC"),
              TConvert(T::base32).CharToFormat(TBytes{0xAB, 0xC0}.data(), 2));
    EXPECT_EQ(c.Base64ToHexa(u"QUJD    REVG"), u"414243444546");
    EXPECT_EQ(c.Base64ToHexa(u"QUJD\r\nREVG\r\n"), u"414243444546");
    EXPECT_EQ(c.Base32ToBase64(u"IFBA\r\n====      "), u"QUI=");
    // U+0100 has low byte 0, so only "QUJD" is read and the result is 414243.
    EXPECT_EQ(c.Base64ToHexa(u"QUJD\u0100REVG"), u"414243");  // low byte 0 ends the text
}

TEST(ConvertFormats, FailedConversionsRaiseAndRestoreFType) {
    // kBadType is among the saved types so restoring is checked even from a type no conversion
    // accepts.
    for (T saved : {T::hexa, T::raw, T::base32, kBadType}) {
        TConvert c(saved);
        const Raised r = KelvaneOf([&] { c.Base64ToHexa(u"QU~="); });
        EXPECT_EQ(r.code, kErrBase64);
        EXPECT_EQ(c.GetAType(), saved);
        // Lowercase base32 is rejected here just as in FormatToChar.
        EXPECT_EQ(KelvaneOf([&] { c.Base32ToBase64(u"ifba"); }).code, kErrBase32);
        EXPECT_EQ(c.GetAType(), saved);
        EngineAllocFailAfter(0);
        EXPECT_EQ(KelvaneOf([&] { c.HexaToBase64(u"4142"); }).code, kErrCodecMalloc);
        EngineAllocFailAfter(-1);
        EXPECT_EQ(c.GetAType(), saved);
        PlainAllocFailAfter(0);
        // An EOutOfMemory from plain allocation must also restore the type.
        EXPECT_THROW(c.Base64ToBase32(u"QUI="), EOutOfMemory);
        PlainAllocFailAfter(-1);
        EXPECT_EQ(c.GetAType(), saved);
    }
}

TEST(ConvertFormats, KeyByteOrderReversal) {
    struct Case {
        T type;
        const char16_t* key;
        const char16_t* reversed;
    };
    // Hexa swaps character pairs without decoding them, so "aB-x" keeps its case and separator;
    // the other formats decode, reverse the bytes and re-encode, so base64url "-_8" (FB FF)
    // becomes FF FB, "__s=".
    const Case cases[] = {
        {T::hexa, u"00010203", u"03020100"},
        {T::hexa, u"aB-x", u"-xaB"},  // pairs move undecoded
        {T::hexa, u"", u""},
        {T::base64, u"AAECAw==", u"AwIBAA=="},
        {T::base64, u"AAECAw", u"AwIBAA=="},
        {T::base64url, u"-_8", u"__s="},
        {T::base32, u"AAAQEAY=", u"AMBACAA="},
        {T::raw, u"AB\u0141", u"ABA"},  // each character taken as its low byte
    };
    for (const auto& c : cases) {
        TConvert converter(c.type);
        const UnicodeString reversed = converter.KeyRSAOpenSSLToKeyTRSAEncSign(c.key);
        EXPECT_EQ(reversed, c.reversed) << UnicodeToUtf8Lenient(c.key);
        // Both directions perform the same reversal, so either name gives the same text.
        EXPECT_EQ(converter.KeyTRSAEncSignToKeyRSAOpenSSL(c.key), reversed);
        // Twice gives the key back in its format's normal form.
        const TPlainBuffer bytes = converter.FormatToChar(c.key);
        // Reversing twice gives hexa its original text but the others their re-encoding, e.g.
        // unpadded "AAECAw" comes back padded.
        EXPECT_EQ(converter.KeyRSAOpenSSLToKeyTRSAEncSign(reversed),
                  c.type == T::hexa ? UnicodeString(c.key)
                                    : converter.CharToFormat(bytes.Data(), bytes.Size()));
        EXPECT_EQ(converter.GetAType(), c.type);
    }
}

TEST(ConvertFormats, KeyByteOrderReversalFailures) {
    TConvert hexa(T::hexa);
    // A hexa key is reversed by whole pairs, so an odd length is refused with code 0 rather than
    // guessed.
    const Raised odd = KelvaneOf([&] { hexa.KeyRSAOpenSSLToKeyTRSAEncSign(u"ABC"); });
    EXPECT_TRUE(odd.raised);
    EXPECT_EQ(odd.code, 0);
    EXPECT_EQ(odd.message,
              u"Bad hexa key: 3 characters, an even number is needed to reverse its bytes");

    TConvert bad(kBadType);
    const Raised badType = KelvaneOf([&] { bad.KeyTRSAEncSignToKeyRSAOpenSSL(u"0102"); });
    EXPECT_EQ(badType.message, u"Bad Type (5)");

    TConvert base64(T::base64);
    EXPECT_EQ(KelvaneOf([&] { base64.KeyRSAOpenSSLToKeyTRSAEncSign(u"QU~="); }).code, kErrBase64);
    // A decoding failure inside the reversal leaves the converter's type as it was.
    EXPECT_EQ(base64.GetAType(), T::base64);
}

TEST(ConvertFormats, KeyByteOrderLeavesNoCopyOfTheKeyInReleasedMemory) {
    std::mt19937 rng(51);
    const TBytes key = RandomData(rng, 32);
    const TBytes reversedKey(key.rbegin(), key.rend());
    // Forms of the reversed key are watched too, since reversal produces them in memory.
    std::vector<TBytes> secrets = SecretForms(key);
    const std::vector<TBytes> reversedForms = SecretForms(reversedKey);
    secrets.insert(secrets.end(), reversedForms.begin(), reversedForms.end());
    for (T format : kAllFormats) {
        TConvert converter(format);
        const UnicodeString text =
            converter.CharToFormat(key.data(), static_cast<int32_t>(key.size()));
        UnicodeString reversed, back;
        // The expected count is 0: no memory block released during both calls may hold any form in
        // secrets.
        EXPECT_EQ(FreedBlocksHolding(secrets,
                                     [&] {
                                         reversed = converter.KeyRSAOpenSSLToKeyTRSAEncSign(text);
                                         back = converter.KeyTRSAEncSignToKeyRSAOpenSSL(reversed);
                                     }),
                  0)
            << static_cast<int>(format);
        EXPECT_EQ(reversed, converter.CharToFormat(reversedKey.data(),
                                                   static_cast<int32_t>(reversedKey.size())));
        EXPECT_EQ(back, text);
    }
}

TEST(ConvertFormats, Base58Values) {
    struct Case {
        uint64_t value;
        const char16_t* text;
    };
    // The alphabet starts "1", "2" as digits 0 and 1 and reaches "Z" as 57, so 58 = "21" and 3363
    // = 57*58+57 = "ZZ".
    const Case cases[] = {
        {0, u"1"},
        {1, u"2"},
        {57, u"Z"},
        {58, u"21"},
        {3363, u"ZZ"},
        {UINT64_C(1) << 32, u"7xwQ9h"},
        {UINT64_MAX, u"JPwcyDCgEup"},
    };
    const TConvert c;
    for (const auto& v : cases) {
        EXPECT_EQ(c.Base58Encode(v.value), v.text);
        EXPECT_EQ(c.Base58Decode(v.text), v.value);
    }
    EXPECT_EQ(c.Base58Decode(u""), 0u);
    // A leading "1" is a zero digit and does not change the value.
    EXPECT_EQ(c.Base58Decode(u"1JPwcyDCgEup"), UINT64_MAX);
    uint64_t power = 1;
    // "2" followed by eleven "1" is 58^11, which exceeds 2^64; the expected value is that power
    // reduced modulo 2^64, as the loop computes by wrapping.
    for (int i = 0; i < 11; ++i) power *= 58;  // modulo 2^64
    EXPECT_EQ(c.Base58Decode(u"211111111111"), power);

    std::mt19937_64 rng(58);
    for (int i = 0; i < 1000; ++i) {
        // Shifting by a random 0..63 bits gives values of every bit length, not only near-64-bit
        // ones.
        const uint64_t value = rng() >> (rng() % 64);
        EXPECT_EQ(c.Base58Decode(c.Base58Encode(value)), value);
    }
}

// Decision: a character outside the alphabet is rejected rather than
// counted as the digit -1.
TEST(ConvertFormats, Base58DecodeRejectsCharactersOutsideTheAlphabet) {
    const TConvert c;
    // '0', 'O', 'I' and 'l' are outside the base58 alphabet, as are blanks and non-ASCII letters;
    // positions in the message count from 1.
    for (const auto& [text, message] : {
             std::pair{u"0",
                       u"Bad base58 text: the character '0' at position 1 is not a base58 digit"},
             std::pair{u"2l",
                       u"Bad base58 text: the character 'l' at position 2 is not a base58 digit"},
             std::pair{u"I2",
                       u"Bad base58 text: the character 'I' at position 1 is not a base58 digit"},
             std::pair{u"O",
                       u"Bad base58 text: the character 'O' at position 1 is not a base58 digit"},
             std::pair{u"2 ",
                       u"Bad base58 text: the character ' ' at position 2 is not a base58 digit"},
             std::pair{
                 u"\u00E9",
                 u"Bad base58 text: the character '\u00E9' at position 1 is not a base58 digit"},
         }) {
        const Raised r = KelvaneOf([&] { c.Base58Decode(text); });
        EXPECT_TRUE(r.raised) << UnicodeToUtf8Lenient(text);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.message, message);
    }
}

}  // namespace

TEST(ConvertFormats, DecodedLengthCountsOnlyTheBytesFormatToCharDecodes) {
    struct {
        T format;
        UnicodeString text;
        int32_t charLength;
        int32_t decoded;
    } const cases[] = {
        {T::hexa, u"", 0, 0},
        {T::hexa, u"0A1B2C", 3, 3},
        {T::hexa, u"0A 1B:2C\r\n", 5, 3},
        {T::hexa, u"ABC", 2, 2},
        {T::hexa, u"AB\u0100CD", 3, 1},  // a low byte 0 ends the text
        {T::base64, u"QUJD", 3, 3},
        {T::base64, u"QUI", 2, 2},
        {T::base64, u"QU JD\n  ", 6, 3},
        {T::base64url, u"QUJD\t\t\t\t", 6, 3},
        {T::base32, u"IFBA", 2, 2},
        {T::base32, u"IFBA====        ", 10, 2},
        {T::raw, u"a b\u0000"s, 4, 4},
    };
    for (const auto& c : cases) {
        TConvert convert(c.format);
        EXPECT_EQ(convert.CharLength(c.text), c.charLength) << static_cast<int>(c.format);
        EXPECT_EQ(convert.DecodedLength(c.text), c.decoded) << static_cast<int>(c.format);
    }
}
