// TEncoding: UTF-8 (encoder, byte count, strict decoder, lenient helpers) and
// the Windows-1252 ANSI code page, with glibc's iconv as the oracle.
#include "runtime/Encoding.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "runtime/Exception.h"

namespace {
const TEncoding& Utf8 = TEncoding::UTF8();
const TEncoding& Ansi = TEncoding::ANSI();

// A text and the bytes an encoding makes of it.
struct TextAndBytes {
    UnicodeString text;
    TBytes bytes;
};

// Builds TBytes from int literals so the tables can be written in hex without casts; each value
// keeps only its low 8 bits, so 0x1C3 would give 0xC3.
TBytes B(std::initializer_list<int> bytes) {
    TBytes out;
    for (int b : bytes) out.push_back(static_cast<uint8_t>(b));
    return out;
}

// Converts with iconv; nullopt when iconv reports ill-formed input.
std::optional<std::string> Iconv(const char* to, const char* from, const std::string& input) {
    // An unknown conversion pair makes iconv_open return (iconv_t)-1, which is recorded as a test
    // failure.
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Four output bytes per input byte plus 8 covers every conversion used here. UTF-8 or CP1252
    // to UTF-16LE needs at most 2 bytes per input byte, and UTF-16LE to UTF-8 at most 3 per 2-byte
    // unit. A full buffer must never happen, because any (size_t)-1 below is read as ill-formed
    // input; a 3-byte input gets 20 bytes of room.
    std::string out(input.size() * 4 + 8, '\0');
    // POSIX iconv takes a non-const char** for its input and only advances the pointer, so the
    // const_cast is needed only to match the signature.
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char* op = out.data();
    size_t outLeft = out.size();
    // iconv advances in and op and lowers inLeft and outLeft as it converts. It returns (size_t)-1
    // on an invalid sequence and also on one cut off at the end, so B({0xE2, 0x82}) counts as
    // rejected too; errno is not examined.
    const size_t result = iconv(cd, &in, &inLeft, &op, &outLeft);
    iconv_close(cd);
    if (result == static_cast<size_t>(-1))
        return std::nullopt;
    // outLeft is the unused tail, so converting "AB" to UTF-16LE with 16 bytes of room leaves
    // outLeft at 12 and keeps 4 bytes.
    out.resize(out.size() - outLeft);
    return out;
}

std::string Utf16LeBytes(const UnicodeString& text) {
    std::string out;
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

// Reverses Utf16LeBytes; the condition i + 1 < size drops a trailing odd byte instead of reading
// past the end, so 3 bytes give one unit.
UnicodeString FromUtf16LeBytes(const std::string& bytes) {
    UnicodeString out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        out += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                     static_cast<uint8_t>(bytes[i + 1]) << 8);
    }
    return out;
}
}  // namespace

TEST(Utf8Encoding, EncodesAndCountsWithUnpairedSurrogatesAsReplacementCharacter) {
    // Each text must give the same bytes from GetBytes and from the lenient helper. An unpaired
    // surrogate becomes EF BF BD (U+FFFD) and the following 'A' is kept. DC00 then D800 is low
    // before high, so it is no pair and gives two replacements.
    const TextAndBytes cases[] = {
        {u"", {}},
        {u"AB", B({0x41, 0x42})},
        {UnicodeString(1, u'\0'), B({0x00})},
        {u"\u00E9", B({0xC3, 0xA9})},
        {u"\u20AC", B({0xE2, 0x82, 0xAC})},
        {u"\U00010000", B({0xF0, 0x90, 0x80, 0x80})},
        {u"\U0010FFFF", B({0xF4, 0x8F, 0xBF, 0xBF})},
        {UnicodeString(1, 0xD800), B({0xEF, 0xBF, 0xBD})},
        {UnicodeString(1, 0xDC00), B({0xEF, 0xBF, 0xBD})},
        {UnicodeString{0xD800, u'A'}, B({0xEF, 0xBF, 0xBD, 0x41})},
        {UnicodeString{0xDC00, 0xD800}, B({0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8.GetBytes(c.text), c.bytes);
        // The count must match the encoder's output exactly, including three bytes for each lone
        // surrogate.
        EXPECT_EQ(Utf8.GetByteCount(c.text), c.bytes.size());
        // UnicodeToUtf8Lenient returns std::string, so its bytes are copied into TBytes to compare
        // with the same expected bytes.
        const TBytes lenient = [&] {
            std::string s = UnicodeToUtf8Lenient(c.text);
            return TBytes(s.begin(), s.end());
        }();
        EXPECT_EQ(lenient, c.bytes);
    }
}

TEST(Utf8Encoding, StrictDecodingRaisesEncodingErrorOnIllFormedInput) {
    // The entries cover bad lead bytes, stray continuations, overlong forms, an encoded surrogate,
    // a value past U+10FFFF and sequences cut short either at the end or by an ASCII byte.
    const TBytes illFormed[] = {
        B({0xE9}),                    // a Latin-1 byte alone
        B({0x80}),                    // stray continuation byte
        B({0xC0, 0x80}),              // overlong U+0000
        B({0xC1, 0xBF}),              // overlong
        B({0xE0, 0x80, 0x80}),        // overlong three-byte form
        B({0xED, 0xA0, 0x80}),        // encoded surrogate U+D800
        B({0xF0, 0x80, 0x80, 0x80}),  // overlong four-byte form
        B({0xF4, 0x90, 0x80, 0x80}),  // above U+10FFFF
        B({0xF5, 0x80, 0x80, 0x80}),  // lead byte never valid
        B({0xFF}),
        B({0xE2, 0x82}),        // cut short
        B({0x41, 0xC3}),        // cut short after good text
        B({0xC3, 0x41}),        // continuation missing
        B({0xE2, 0x82, 0x41}),  // continuation missing at the end
    };
    // Any input that decodes is reported by its length. An EEncodingError must carry exactly this
    // message, and any other exception type leaves the loop and fails the test.
    for (const TBytes& bytes : illFormed) {
        try {
            Utf8.GetString(bytes);
            ADD_FAILURE() << "accepted ill-formed input of " << bytes.size() << " bytes";
        } catch (const EEncodingError& e) {
            EXPECT_EQ(e.Message(),
                      u"No mapping for the Unicode character exists in the target multi-byte "
                      u"code page");
        }
    }
}

// The noncharacter U+FFFF is accepted and an embedded NUL does not end the text. Four-byte forms
// become surrogate pairs: F0 9F 98 80 is U+1F600, stored as D83D DE00 because 0x1F600 - 0x10000 =
// 0xF600, 0xF600 >> 10 = 0x3D and 0xF600 & 0x3FF = 0x200.
TEST(Utf8Encoding, DecodesWellFormedInput) {
    EXPECT_EQ(Utf8.GetString(TBytes{}), u"");
    EXPECT_EQ(Utf8.GetString(B({0xC3, 0xA9})), u"\u00E9");
    EXPECT_EQ(Utf8.GetString(B({0x00, 0x41})), (UnicodeString{0, u'A'}));
    EXPECT_EQ(Utf8.GetString(B({0xEF, 0xBF, 0xBF})), u"\uFFFF");
    EXPECT_EQ(Utf8.GetString(B({0xF0, 0x9F, 0x98, 0x80})), u"\U0001F600");
    EXPECT_EQ(Utf8.GetString(B({0xF4, 0x8F, 0xBF, 0xBF})), u"\U0010FFFF");
}

// Each byte that cannot start or continue a valid sequence becomes its own U+FFFD. The encoded
// surrogate ED A0 80 is three such bytes, so it gives three replacements, while C3 A9 still
// decodes normally.
TEST(Utf8Encoding, LenientDecodingReplacesEachBadByte) {
    EXPECT_EQ(Utf8ToUnicodeLenient("a\xE9z"), u"a\uFFFDz");
    EXPECT_EQ(Utf8ToUnicodeLenient("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(Utf8ToUnicodeLenient("\xC3\xA9"), u"\u00E9");
}

// Random byte strings drawn mostly from bytes that matter to UTF-8: the
// strict decoder accepts exactly what iconv accepts, with the same result.
TEST(Utf8Encoding, StrictDecodingAgreesWithIconvOnRandomBytes) {
    // These are the bytes at each UTF-8 boundary: the ends of ASCII, the continuation subranges
    // 80-8F, 90-9F and A0-BF that E0, ED, F0 and F4 restrict, the overlong leads C0 and C1, and F5
    // and FF, which never lead.
    const uint8_t interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                   0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                   0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    // A fixed seed makes every run see the same byte strings, so a reported round number
    // reproduces the failure.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 20000; ++round) {
        // Lengths 0 to 8 allow two four-byte sequences, or one followed by a cut-off one.
        TBytes bytes(rng() % 9);
        for (uint8_t& b : bytes) b = interesting[rng() % sizeof interesting];
        const std::optional<std::string> expected =
            Iconv("UTF-16LE", "UTF-8", std::string(bytes.begin(), bytes.end()));
        try {
            const UnicodeString decoded = Utf8.GetString(bytes);
            ASSERT_TRUE(expected.has_value()) << "accepted what iconv rejects, round " << round;
            ASSERT_EQ(decoded, FromUtf16LeBytes(*expected)) << "round " << round;
            // Re-encoding must give back the input bytes, which holds because well-formed UTF-8
            // has only one encoding per code point.
            ASSERT_EQ(Utf8.GetBytes(decoded), bytes) << "round trip, round " << round;
        } catch (const EEncodingError&) {
            ASSERT_FALSE(expected.has_value()) << "rejected what iconv accepts, round " << round;
        }
    }
}

TEST(Utf8Encoding, EncodingAgreesWithIconvOnRandomWellFormedText) {
    std::mt19937 rng(7);
    for (int round = 0; round < 5000; ++round) {
        UnicodeString text;
        // Only well-formed UTF-16 is built here, so iconv must accept every text; the four cases
        // cover the one-, two-, three- and four-byte UTF-8 lengths.
        for (size_t n = rng() % 12; n > 0; --n) {
            switch (rng() % 4) {
                case 0:
                    text += static_cast<char16_t>(rng() % 0x80);
                    break;
                case 1:
                    // 0x80 plus 0 to 0x77F gives 0x80..0x7FF, the whole two-byte UTF-8 range.
                    text += static_cast<char16_t>(0x80 + rng() % 0x780);
                    break;
                case 2:  // BMP outside the surrogates
                    // 0xE000 plus 0 to 0x1FFF gives 0xE000..0xFFFF, the part of the BMP above the
                    // surrogates.
                    text += static_cast<char16_t>(0xE000 + rng() % 0x2000);
                    break;
                default:  // a pair
                    text += static_cast<char16_t>(0xD800 + rng() % 0x400);
                    text += static_cast<char16_t>(0xDC00 + rng() % 0x400);
            }
        }
        const std::optional<std::string> expected = Iconv("UTF-8", "UTF-16LE", Utf16LeBytes(text));
        ASSERT_TRUE(expected.has_value());
        const TBytes bytes = Utf8.GetBytes(text);
        ASSERT_EQ(std::string(bytes.begin(), bytes.end()), *expected) << "round " << round;
        ASSERT_EQ(Utf8.GetByteCount(text), bytes.size());
        // Decoding the encoder's own output must restore the text, which closes the round trip
        // from the UTF-16 side.
        ASSERT_EQ(Utf8.GetString(bytes), text);
    }
}

// Each of the 256 bytes must decode to exactly one code unit. Where iconv has no CP1252 mapping
// and rejects the byte, the decoder must instead give the code unit of the same value.
TEST(AnsiEncoding, DecodesEveryByteAsWindows1252) {
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        const UnicodeString decoded = Ansi.GetString(&byte, 1);
        ASSERT_EQ(decoded.size(), 1u);
        const std::optional<std::string> expected =
            Iconv("UTF-16LE", "CP1252", std::string(1, static_cast<char>(byte)));
        if (expected.has_value()) {
            EXPECT_EQ(decoded, FromUtf16LeBytes(*expected)) << "byte " << b;
        } else {  // the five bytes the code page leaves undefined
            EXPECT_EQ(decoded[0], byte) << "byte " << b;
        }
        // The encoder must invert the decoder for all 256 bytes, undefined ones included, so a
        // decode then encode never changes a byte.
        EXPECT_EQ(Ansi.GetBytes(decoded), TBytes{byte}) << "round trip of byte " << b;
    }
}

TEST(AnsiEncoding, GivesOneBytePerCodeUnitAndQuestionMarkForMissingCharacters) {
    // U+0080 has no byte because Windows-1252 uses 0x80 for U+20AC. U+1F600 is two code units and
    // so gives two '?'.
    const TextAndBytes cases[] = {
        {u"", {}},
        {u"AB", B({0x41, 0x42})},
        {u"\u20AC", B({0x80})},
        {u"\u00E9\u0178", B({0xE9, 0x9F})},
        {u"\u0080", B({'?'})},  // a C1 control Windows-1252 replaces
        {u"\u0100", B({'?'})},
        {u"a\u4E2Db", B({'a', '?', 'b'})},
        {u"\U0001F600", B({'?', '?'})},
        {UnicodeString(1, 0xD800), B({'?'})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ansi.GetBytes(c.text), c.bytes);
        // The count is always the number of UTF-16 code units, one byte each, whether or not a
        // character maps.
        EXPECT_EQ(Ansi.GetByteCount(c.text), c.text.size());
    }
}

// Writing into the caller's storage: exactly GetByteCount bytes, the same as
// GetBytes, and nothing past them (so key bytes need no intermediate copy).
TEST(Encoding, WritesIntoCallerStorageExactlyTheCountedBytes) {
    // The texts cover an embedded NUL, multi-byte and supplementary characters, lone surrogates
    // between letters, and 300 units of U+4E2D, which is 900 bytes in UTF-8 and 300 in ANSI.
    const UnicodeString texts[] = {u"",
                                   u"AB",
                                   UnicodeString{u'A', 0, u'B'},
                                   u"\u00E9\u20AC\u0152",
                                   u"\U0001F600x",
                                   UnicodeString{0xD800, u'a', 0xDC00},
                                   UnicodeString(300, u'\u4E2D')};
    // Four canary bytes follow the counted length; a write past the count would change them.
    constexpr uint8_t kCanary = 0xA5;
    for (const TEncoding* encoding : {&Utf8, &Ansi}) {
        for (const UnicodeString& text : texts) {
            const size_t count = encoding->GetByteCount(text);
            TBytes storage(count + 4, kCanary);
            // This overload is given no length, so the caller must supply at least
            // GetByteCount(text) bytes; here that is exactly count plus the canary tail.
            encoding->GetBytes(text, storage.data());
            EXPECT_EQ(TBytes(storage.begin(), storage.begin() + count), encoding->GetBytes(text));
            EXPECT_EQ(TBytes(storage.begin() + count, storage.end()), TBytes(4, kCanary));
        }
    }
}
