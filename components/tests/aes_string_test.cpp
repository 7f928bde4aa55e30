// TAESEncryption string operations: round trips in every format and mode,
// the ciphertext sizes and layout (equal to the stream layout and to
// OpenSSL's bytes), the codes Decrypt returns or raises, wrong keys, and
// texts the conversions reject.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "components/AESObj.h"
#include "components/tests/aes_test_support.h"
#include "components/tests/freed_memory_watch.h"
#include "engine/errors.h"
#include "engine/tests/aes_oracle.h"
#include "engine/tests/seams/failure_seams.h"
#include "runtime/Exception.h"
#include "runtime/Memory.h"
#include "runtime/Stream.h"

namespace {
using namespace std::string_literals;

// Key and IV texts with characters above 127: one byte per character.
const UnicodeString kKey32 = u"K\u00e9y\u00ff0123456789abcdefghijklmnopqr";
// Sixteen characters, so sixteen bytes at one byte per character: the IV length the userdefined
// mode needs. The first character is above 127, so its UTF-8 form would take two bytes and give
// 17.
const UnicodeString kIV = u"\u00a0IV-0123456789ab";

// All five TConvertType values in enum order, the same order as Name(TConvertType), so index++ % 5
// in EncryptMatchesOpenSSL cycles through every format.
const TConvertType kFormats[] = {TConvertType::base64, TConvertType::hexa, TConvertType::base64url,
                                 TConvertType::base32, TConvertType::raw};
// Name(TAESType) indexes its names by the enum value, so this list and that array must keep the
// same order: ECB, CBC, OFB, CTR.
const TAESType kModes[] = {TAESType::atECB, TAESType::atCBC, TAESType::atOFB, TAESType::atCTR};
// The round-trip test takes index++ % 3 from this list, so each key length gets the same share of
// its cases.
const TAESKeyLength kKeyLengths[] = {TAESKeyLength::kl128, TAESKeyLength::kl192,
                                     TAESKeyLength::kl256};

// Texts beyond ASCII: Latin-1, the euro sign, CJK, a character outside the
// BMP (a surrogate pair), a U+0000, and several blocks' worth.
const UnicodeString kMessages[] = {
    u"",
    u"A",
    u"Gr\u00fc\u00dfe, \u4e16\u754c! \U0001F600",
    u"\u00e9\u20ac\u0000x\u00ff"s,
    u"0123456789abcdef",
    u"\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440! \u03b1\u03b2\u03b3 "
    u"\u00e6\u00f8\u00e5 \u2603 \U0001F510 The quick brown fox jumps over the lazy dog.",
};

// Builds a cipher from the shared key and IV texts, then sets the output format and the clear-text
// reading. The defaults (128-bit key, hexa text, UTF-8 clear text) let each test name only the
// settings it changes.
std::unique_ptr<TAESEncryption> MakeAES(TAESType type, TIVMode ivMode, TPaddingMode padding,
                                        TAESKeyLength keyLength = TAESKeyLength::kl128,
                                        TConvertType format = TConvertType::hexa,
                                        TUnicode uni = TUnicode::yesUni) {
    auto aes = ConfiguredAES(kKey32, kIV, type, ivMode, padding, keyLength);
    aes->SetOutputFormat(format);
    aes->SetUnicode(uni);
    return aes;
}

// For example, "é" gives 2 bytes and U+1F600 gives 4. WholeBlocks and ExpectedCipherSize count in
// these bytes, not in characters.
size_t Utf8Length(const UnicodeString& text) {
    return TConvert().UnicodeToPAnsiChar(text).Size();
}

// The text lengthened with "." until its UTF-8 form is whole blocks.
UnicodeString WholeBlocks(UnicodeString text) {
    while (Utf8Length(text) % 16 != 0) text += u'.';
    // "A" is one byte, so fifteen dots are added to reach 16. The empty text is already 0 bytes,
    // so it comes back unchanged and stays empty under nopadding.
    return text;
}

// FormatToChar returns CharLength bytes, with zeros after the decoded ones and a terminating 0.
// Cutting at DecodedLength keeps only the bytes the text really encodes, which is what the size
// checks compare.
Bytes Decode(TConvertType format, const UnicodeString& text) {
    TConvert convert(format);
    const TPlainBuffer bytes = convert.FormatToChar(text);
    return Bytes(bytes.Data(), bytes.Data() + convert.DecodedLength(text));
}

// The inverse of Decode. The byte count is narrowed to int32_t because CharToFormat takes that
// type.
UnicodeString Encode(TConvertType format, const Bytes& bytes) {
    return TConvert(format).CharToFormat(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// One character per byte: noUni turns it back into exactly these bytes.
UnicodeString Latin1(const Bytes& bytes) {
    // Together with noUni, this lets the OpenSSL comparison choose the exact clear bytes,
    // including those from 128 to 255.
    return UnicodeString(bytes.begin(), bytes.end());
}

// The bytes that yesUni hands to the engine, so string results can be compared with the stream
// helpers fed these bytes.
Bytes Utf8(const UnicodeString& text) {
    const TPlainBuffer bytes = TConvert().UnicodeToPAnsiChar(text);
    return Bytes(bytes.Data(), bytes.Data() + bytes.Size());
}

// An IV is written only outside ECB and only with a random IV. PKCS#7 always adds 1 to 16 bytes:
// n=0 gives 16, n=15 gives 16, n=16 gives 32. For example, CBC with a random IV, PKCS#7 and 16
// bytes gives 16 + 32 = 48.
size_t ExpectedCipherSize(size_t n, TAESType type, TIVMode ivMode, TPaddingMode padding) {
    const size_t iv = type != TAESType::atECB && ivMode == TIVMode::rand ? 16 : 0;
    return iv + (padding == TPaddingMode::PKCS7 ? (n / 16 + 1) * 16 : n);
}

// The names join into gtest parameter names such as "hexaCBC" and label failures. They are indexed
// by the enum value.
std::string Name(TConvertType format) {
    const char* names[] = {"base64", "hexa", "base64url", "base32", "raw"};
    return names[static_cast<int>(format)];
}

std::string Name(TAESType type) {
    const char* names[] = {"ECB", "CBC", "OFB", "CTR"};
    return names[static_cast<int>(type)];
}
}  // namespace

// --- Sizes with the default settings ---------------------------------------

TEST(AESString, DefaultsGiveTheDocumentedSizesAndAFreshIVEachCall) {
    // Only the key is set, so every other setting is the default. The sizes below show a random
    // IV, PKCS#7 and hexa: 64 characters are 32 bytes, the IV plus one full padding block.
    TAESEncryption aes;
    aes.SetKey(kKey32.substr(0, 16));
    const UnicodeString empty = aes.Encrypt(u"");
    EXPECT_EQ(empty.size(), 64u);  // IV and the padding block, in hexa
    const UnicodeString sixteen = aes.Encrypt(u"sixteen chars...");
    // 96 hexa characters are 48 bytes: the IV, the 16 message bytes, and a full padding block,
    // because a whole-block message still gets padded.
    EXPECT_EQ(sixteen.size(), 96u);
    // A new IV is drawn on each call, so the same text encrypts differently each time.
    EXPECT_NE(aes.Encrypt(u"sixteen chars..."), sixteen);
    EXPECT_EQ(aes.Decrypt(empty), u"");
    EXPECT_EQ(aes.Decrypt(sixteen), u"sixteen chars...");
}

TEST(AESString, EcbWritesNoIVAndEncryptsAlike) {
    for (auto padding : {TPaddingMode::PKCS7, TPaddingMode::nopadding}) {
        // The random IV mode is set, yet ECB draws no IV, so the ciphertext holds the blocks alone
        // and is the same on every call.
        auto aes = MakeAES(TAESType::atECB, TIVMode::rand, padding);
        const UnicodeString cipher = aes->Encrypt(u"0123456789abcdef");
        EXPECT_EQ(Decode(TConvertType::hexa, cipher).size(),
                  padding == TPaddingMode::PKCS7 ? 32u : 16u);
        EXPECT_EQ(aes->Encrypt(u"0123456789abcdef"), cipher);
    }
}

// --- Round trips -------------------------------------------------------------

class AESStringRoundTrip : public ::testing::TestWithParam<std::tuple<TConvertType, TAESType>> {};

TEST_P(AESStringRoundTrip, RestoresTextBeyondAsciiUnderYesUni) {
    // Each of the 20 instances runs 2 IV modes × 2 paddings × 6 messages, and index spreads these
    // 24 runs over the three key lengths.
    const auto [format, type] = GetParam();
    int index = 0;
    for (auto ivMode : {TIVMode::rand, TIVMode::userdefined}) {
        for (auto padding : {TPaddingMode::PKCS7, TPaddingMode::nopadding}) {
            // Taken by copy, so WholeBlocks lengthens a local text and kMessages stays unchanged
            // for the other loops.
            for (UnicodeString message : kMessages) {
                if (padding == TPaddingMode::nopadding)
                    message = WholeBlocks(message);
                auto aes = MakeAES(type, ivMode, padding, kKeyLengths[index++ % 3], format);
                const UnicodeString cipher = aes->Encrypt(message);
                EXPECT_EQ(Decode(format, cipher).size(),
                          ExpectedCipherSize(Utf8Length(message), type, ivMode, padding));
                // Starting from a non-empty value shows that Decrypt replaces the out text rather
                // than appending to it.
                UnicodeString o = u"previous";
                EXPECT_EQ(aes->Decrypt(cipher, o), kErrSuccess);
                EXPECT_EQ(o, message);
                // The one-argument overload must give the same text that the code-returning
                // overload writes.
                EXPECT_EQ(aes->Decrypt(cipher), message);
            }
        }
    }
}

// Combine gives 5 formats × 4 modes = 20 instances, each named by the lambda from its format and
// mode.
INSTANTIATE_TEST_SUITE_P(FormatsAndModes, AESStringRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kFormats),
                                            ::testing::ValuesIn(kModes)),
                         [](const auto& info) {
                             return Name(std::get<0>(info.param)) + Name(std::get<1>(info.param));
                         });

TEST(AESString, NoUniKeepsCharactersUpTo255AndLosesTheOthers) {
    // One byte per character: the euro sign becomes its Windows-1252 byte
    // 0x80, a character that code page lacks becomes "?".
    const UnicodeString message = u"A\u00e9\u00ff\u20ac\u0101Z";
    // On the way back each byte becomes the character with that code. So 0x80 returns as U+0080,
    // not as the euro sign, and U+0101 returns as "?".
    const UnicodeString expected = u"A\u00e9\u00ff\u0080?Z";
    for (TConvertType format : kFormats) {
        auto aes = MakeAES(TAESType::atCBC, TIVMode::rand, TPaddingMode::PKCS7,
                           TAESKeyLength::kl128, format, TUnicode::noUni);
        const UnicodeString cipher = aes->Encrypt(message);
        // Six characters are six bytes. PKCS#7 pads them to one block, and the random IV adds a
        // second block: 32 bytes in every format.
        EXPECT_EQ(Decode(format, cipher).size(), 32u) << Name(format);
        EXPECT_EQ(aes->Decrypt(cipher), expected) << Name(format);
    }
}

TEST(AESString, EmptyMessageWithoutPaddingIsTheIVAlone) {
    // Without padding the empty message is already whole blocks (zero of them), so only the
    // 16-byte IV is written: 32 hexa characters.
    auto aes = MakeAES(TAESType::atCBC, TIVMode::rand, TPaddingMode::nopadding);
    const UnicodeString cipher = aes->Encrypt(u"");
    EXPECT_EQ(cipher.size(), 32u);
    UnicodeString o = u"previous";
    EXPECT_EQ(aes->Decrypt(cipher, o), kErrSuccess);
    EXPECT_EQ(o, u"");
}

// --- Layout: the stream layout and OpenSSL's bytes ---------------------------

TEST(AESString, CiphertextEqualsTheStreamLayout) {
    // 4 modes × 2 paddings × 3 key lengths × 6 messages. The userdefined IV makes both paths
    // deterministic, so their bytes can be compared directly.
    for (TAESType type : kModes) {
        for (auto padding : {TPaddingMode::PKCS7, TPaddingMode::nopadding}) {
            for (TAESKeyLength keyLength : kKeyLengths) {
                for (UnicodeString message : kMessages) {
                    if (padding == TPaddingMode::nopadding)
                        message = WholeBlocks(message);
                    auto aes = MakeAES(type, TIVMode::userdefined, padding, keyLength);
                    EXPECT_EQ(Decode(TConvertType::hexa, aes->Encrypt(message)),
                              StreamEncrypt(*aes, Utf8(message)))
                        << Name(type);
                }
            }
        }
    }
}

// With a random IV the two paths never give equal bytes, so each result is instead decrypted by
// the other path.
TEST(AESString, RandomIVCiphertextsCrossBetweenStringsAndStreams) {
    for (TAESType type : kModes) {
        for (auto padding : {TPaddingMode::PKCS7, TPaddingMode::nopadding}) {
            // The longest message is lengthened to whole blocks, so the nopadding runs accept it.
            const UnicodeString message = WholeBlocks(kMessages[5]);
            auto aes =
                MakeAES(type, TIVMode::rand, padding, TAESKeyLength::kl256, TConvertType::base64);
            const Bytes fromStream = StreamEncrypt(*aes, Utf8(message));
            EXPECT_EQ(aes->Decrypt(Encode(TConvertType::base64, fromStream)), message);
            // Starting at -1 shows that StreamDecrypt writes a result and does not leave one that
            // only happens to match.
            int32_t result = -1;
            EXPECT_EQ(
                StreamDecrypt(*aes, Decode(TConvertType::base64, aes->Encrypt(message)), &result),
                Utf8(message))
                << Name(type);
            EXPECT_EQ(result, kErrSuccess);
        }
    }
}

TEST(AESString, EncryptMatchesOpenSSL) {
    // A fixed seed makes the random clear texts the same on every run, so a failure can be
    // repeated.
    std::mt19937 rng(20240607);
    int index = 0;
    for (TAESKeyLength keyLength : kKeyLengths) {
        for (TAESType type : kModes) {
            for (auto padding : {TPaddingMode::PKCS7, TPaddingMode::nopadding}) {
                for (auto ivMode : {TIVMode::rand, TIVMode::userdefined}) {
                    // Sizes around the block boundaries. Without padding only 0, 16 and 32 remain
                    // after the check below.
                    for (size_t n : {0, 1, 15, 16, 17, 32, 33, 100, 257}) {
                        if (padding == TPaddingMode::nopadding && n % 16 != 0)
                            continue;
                        const TConvertType format = kFormats[index++ % 5];
                        auto aes =
                            MakeAES(type, ivMode, padding, keyLength, format, TUnicode::noUni);
                        const Bytes clear = talvor::test::RandomVector(rng, n);
                        const Bytes cipher = Decode(format, aes->Encrypt(Latin1(clear)));

                        // When the IV travels in the text, it is taken from the first 16 cipher
                        // bytes. Otherwise it is the bytes of kIV.
                        const bool ivInText = type != TAESType::atECB && ivMode == TIVMode::rand;
                        const Bytes key = TextBytes(aes->GetKey());
                        Bytes iv =
                            ivInText ? Bytes(cipher.begin(), cipher.begin() + 16) : TextBytes(kIV);
                        const Bytes body =
                            padding == TPaddingMode::PKCS7 ? talvor::test::Pkcs7Pad(clear) : clear;
                        Bytes expected = talvor::test::OracleCrypt(true, aes->KeyLengthNum(),
                                                                   static_cast<AESMode>(type),
                                                                   key.data(), iv.data(), body);
                        // The IV is put in front, as Encrypt writes it, so the whole text must
                        // match byte for byte.
                        if (ivInText)
                            expected.insert(expected.begin(), iv.begin(), iv.end());
                        EXPECT_EQ(cipher, expected) << Name(type) << " n=" << n;
                    }
                }
            }
        }
    }
}

// --- Codes -------------------------------------------------------------------

TEST(AESString, EncryptWithoutPaddingRefusesAPartialBlock) {
    for (TAESType type : kModes) {
        auto aes = MakeAES(type, TIVMode::rand, TPaddingMode::nopadding);
        UnicodeString message;
        // Twenty characters are 20 bytes, not a multiple of 16. The check refuses them even in OFB
        // and CTR, which could encrypt any length.
        EXPECT_EQ(KelvaneCode([&] { aes->Encrypt(u"twenty characters..."); }, &message),
                  kErrClearLength);
        EXPECT_EQ(message,
                  u"error : in AES with no padding, the length of the clear text "
                  u"must be a multiple of 16 bytes!");
    }
}

TEST(AESString, RandomFailureRaisesWhereAnIVIsDrawn) {
    auto cbc = MakeAES(TAESType::atCBC, TIVMode::rand, TPaddingMode::PKCS7);
    auto ecb = MakeAES(TAESType::atECB, TIVMode::rand, TPaddingMode::PKCS7);
    // Random generation is made to fail. CBC with a random IV must draw one and raises kErrRandom,
    // while ECB draws none and succeeds.
    RandomSetFailureForTesting(1);
    UnicodeString message;
    const int32_t code = KelvaneCode([&] { cbc->Encrypt(u"message"); }, &message);
    UnicodeString ecbCipher;
    EXPECT_NO_THROW(ecbCipher = ecb->Encrypt(u"message"));
    // The failure is switched off before the ECB ciphertext is decrypted, so that decryption and
    // later tests run with working randomness.
    RandomSetFailureForTesting(0);
    EXPECT_EQ(code, kErrRandom);
    EXPECT_EQ(message, u"error : the generation of random int fails!");
    EXPECT_EQ(ecb->Decrypt(ecbCipher), u"message");
}

// cipherBytes is the number of random bytes encoded as the ciphertext text. code is what Decrypt
// must return and raise for that length.
struct DecryptCase {
    TAESType type;
    TIVMode ivMode;
    TPaddingMode padding;
    size_t cipherBytes;
    int32_t code;
};

TEST(AESString, DecryptReturnsTheEngineCodeWithAnEmptyText) {
    const DecryptCase cases[] = {
        // Too short to hold the IV (the preset length without padding would
        // be negative).
        {TAESType::atCBC, TIVMode::rand, TPaddingMode::PKCS7, 0, kErrIvInInput},
        {TAESType::atCBC, TIVMode::rand, TPaddingMode::nopadding, 0, kErrIvInInput},
        {TAESType::atCTR, TIVMode::rand, TPaddingMode::nopadding, 10, kErrIvInInput},
        {TAESType::atCTR, TIVMode::rand, TPaddingMode::PKCS7, 10, kErrIvInInput},
        // Not whole blocks outside CTR, tested before the IV.
        {TAESType::atCBC, TIVMode::rand, TPaddingMode::nopadding, 10, kErrCipherLength},
        {TAESType::atOFB, TIVMode::userdefined, TPaddingMode::PKCS7, 20, kErrCipherLength},
        {TAESType::atECB, TIVMode::rand, TPaddingMode::nopadding, 33, kErrCipherLength},
        // CTR with PKCS#7: a padded ciphertext is always whole blocks.
        {TAESType::atCTR, TIVMode::userdefined, TPaddingMode::PKCS7, 26, kErrCipherLength},
        {TAESType::atCTR, TIVMode::rand, TPaddingMode::PKCS7, 16 + 26, kErrCipherLength},
    };
    // The bytes are random, so only their count matters. Every expected code comes from a length
    // check that runs before any decryption.
    std::mt19937 rng(7);
    for (const DecryptCase& c : cases) {
        for (TConvertType format : kFormats) {
            auto aes = MakeAES(c.type, c.ivMode, c.padding, TAESKeyLength::kl128, format);
            const UnicodeString cipher =
                Encode(format, talvor::test::RandomVector(rng, c.cipherBytes));
            UnicodeString o = u"previous";
            EXPECT_EQ(aes->Decrypt(cipher, o), c.code) << c.cipherBytes << Name(format);
            // On failure the out text is emptied, not left at its old value.
            EXPECT_EQ(o, u"");
            UnicodeString message;
            EXPECT_EQ(KelvaneCode([&] { aes->Decrypt(cipher); }, &message), c.code);
            // The raising overload carries the engine's message for the code, the same one
            // EKelvane(code) builds.
            EXPECT_EQ(message, EKelvane(c.code).Message());
        }
    }
}

TEST(AESString, CtrWithoutPaddingRestoresAPartialLastBlock) {
    // No encryption makes one, but CTR decrypts any length: the stream's
    // keystream over 26 bytes.
    for (auto ivMode : {TIVMode::rand, TIVMode::userdefined}) {
        auto aes = MakeAES(TAESType::atCTR, ivMode, TPaddingMode::nopadding, TAESKeyLength::kl128,
                           TConvertType::hexa, TUnicode::noUni);
        const UnicodeString message = u"0123456789abcdefghijklmnop";
        // Six dots lengthen the 26 characters to two whole blocks for the stream. Cutting the last
        // 6 bytes removes only body bytes and leaves a 26-byte last part.
        const Bytes whole = StreamEncrypt(*aes, TextBytes(message + u"......"));
        const Bytes cut(whole.begin(), whole.end() - 6);
        EXPECT_EQ(aes->Decrypt(Encode(TConvertType::hexa, cut)), message);
    }
}

TEST(AESString, PaddingByteAbove16Returns208AndOnlyTheLastByteIsExamined) {
    // Blocks encrypted without padding and decrypted with it: the last
    // clear-text byte is the pad value.
    struct {
        char16_t last;
        int32_t code;
        size_t kept;
    } const cases[] = {{0x11, kErrPadding, 0},
                       {0xFF, kErrPadding, 0},
                       {0x00, kErrSuccess, 32},
                       {0x03, kErrSuccess, 29},
                       {0x10, kErrSuccess, 16}};
    for (TAESType type : kModes) {
        for (auto ivMode : {TIVMode::rand, TIVMode::userdefined}) {
            for (const auto& c : cases) {
                auto aes = MakeAES(type, ivMode, TPaddingMode::nopadding, TAESKeyLength::kl192,
                                   TConvertType::base64, TUnicode::noUni);
                // Thirty-one characters plus the last one make 32 bytes, two whole blocks, so
                // encryption without padding accepts them.
                const UnicodeString clear =
                    UnicodeString(u"0123456789abcdefghijklmnopqrstu") + c.last;
                const UnicodeString cipher = aes->Encrypt(clear);
                // The padding mode changes only after encrypting, so the decryption reads the last
                // clear byte as a pad value.
                aes->SetPaddingMode(TPaddingMode::PKCS7);
                UnicodeString o = u"previous";
                EXPECT_EQ(aes->Decrypt(cipher, o), c.code) << Name(type);
                EXPECT_EQ(o, clear.substr(0, c.kept));
                UnicodeString message;
                const int32_t raised = KelvaneCode([&] { aes->Decrypt(cipher); }, &message);
                if (c.code == kErrPadding) {
                    EXPECT_EQ(raised, kErrPadding);
                    EXPECT_EQ(message,
                              u"error : in AES, the cipher text cannot be decrypted "
                              u"because the padding is not correct!");
                } else {
                    EXPECT_EQ(raised, 1);
                }
            }
        }
    }
}

// --- Texts ---------------------------------------------------------------------

TEST(AESString, CiphertextTextWithBlanksOrSeparatorsDecrypts) {
    // The decoders skip blanks (and, in hexa, every non-digit); the length
    // handed to the engine is the decoded byte count, not CharLength, which
    // counts them.
    const UnicodeString message = kMessages[5];
    // The format is hexa here. The base32 and base64 variants follow below.
    auto aes = MakeAES(TAESType::atCBC, TIVMode::rand, TPaddingMode::PKCS7);
    const UnicodeString hexa = aes->Encrypt(message);
    UnicodeString spaced, colons;
    // Each pair of digits is followed by a space, with CRLF after every sixteenth pair. The colon
    // version ends with a trailing ":".
    for (size_t i = 0; i < hexa.size(); i += 2) {
        spaced += hexa.substr(i, 2) + (i % 32 == 30 ? u"\r\n" : u" ");
        colons += hexa.substr(i, 2) + u":";
    }
    // This shows that the spaced text really counts more than it decodes, so the decryption below
    // exercises the decoded length.
    ASSERT_GT(TConvert(TConvertType::hexa).CharLength(spaced),
              static_cast<int32_t>(hexa.size() / 2));
    EXPECT_EQ(aes->Decrypt(spaced), message);
    EXPECT_EQ(aes->Decrypt(colons), message);

    for (TConvertType format :
         {TConvertType::base64, TConvertType::base64url, TConvertType::base32}) {
        aes->SetOutputFormat(format);
        const UnicodeString text = aes->Encrypt(message);
        // Runs of eight blanks: the "=" completion counts blanks too, so the
        // text keeps whole groups only when they add whole groups.
        UnicodeString wrapped;
        // Each 8-character chunk is followed by CRLF and six spaces, eight blanks in all. Eight
        // characters are one base32 group or two base64 groups, so the completion stays on whole
        // groups.
        for (size_t i = 0; i < text.size(); i += 8) wrapped += text.substr(i, 8) + u"\r\n      ";
        EXPECT_EQ(aes->Decrypt(wrapped), message) << Name(format);
    }
}

TEST(AESString, TextTheFormatRejectsRaisesAndLeavesTheOutTextAlone) {
    struct {
        TConvertType format;
        UnicodeString text;
        int32_t code;
    } const cases[] = {{TConvertType::base64, u"QU~=", kErrBase64},
                       {TConvertType::base64url, u"QU{=", kErrBase64},
                       {TConvertType::base32, u"abcdefgh", kErrBase32}};
    for (const auto& c : cases) {
        auto aes = MakeAES(TAESType::atCBC, TIVMode::rand, TPaddingMode::PKCS7,
                           TAESKeyLength::kl128, c.format);
        UnicodeString o = u"previous";
        EXPECT_EQ(KelvaneCode([&] { aes->Decrypt(c.text, o); }), c.code) << Name(c.format);
        // The text is rejected while being decoded, before any decryption, so the out text keeps
        // its value.
        EXPECT_EQ(o, u"previous");
    }
    auto aes = MakeAES(TAESType::atCBC, TIVMode::rand, TPaddingMode::PKCS7);
    // 7 is outside TConvertType. The message-built EKelvane has Code() 0, both when encrypting and
    // when decrypting.
    aes->SetOutputFormat(static_cast<TConvertType>(7));
    UnicodeString message;
    EXPECT_EQ(KelvaneCode([&] { aes->Encrypt(u"m"); }, &message), 0);
    EXPECT_EQ(message, u"Bad Type (7)");
    EXPECT_EQ(KelvaneCode([&] { aes->Decrypt(u"00"); }, &message), 0);
    EXPECT_EQ(message, u"Bad Type (7)");
}

TEST(AESString, ClearTextThatIsNotUtf8RaisesEncodingErrorUnderYesUni) {
    auto aes = MakeAES(TAESType::atOFB, TIVMode::rand, TPaddingMode::PKCS7, TAESKeyLength::kl128,
                       TConvertType::hexa, TUnicode::noUni);
    // Under noUni "é" is the single byte 0xE9, which is ill-formed as UTF-8 once yesUni reads the
    // decrypted bytes.
    const UnicodeString cipher = aes->Encrypt(u"caf\u00e9");  // a lone 0xE9
    aes->SetUnicode(TUnicode::yesUni);
    UnicodeString o = u"previous";
    EXPECT_THROW(aes->Decrypt(cipher, o), EEncodingError);
    EXPECT_EQ(o, u"previous");
    EXPECT_THROW(aes->Decrypt(cipher), EEncodingError);
}

TEST(AESString, WrongKeySurfacesAs208OrEncodingErrorNeverACrash) {
    const UnicodeString message = kMessages[5];
    std::mt19937 rng(4242);
    for (TAESType type : kModes) {
        for (TUnicode uni : {TUnicode::yesUni, TUnicode::noUni}) {
            auto aes = MakeAES(type, TIVMode::userdefined, TPaddingMode::PKCS7,
                               TAESKeyLength::kl128, TConvertType::hexa, uni);
            const UnicodeString cipher = aes->Encrypt(message);
            int padding = 0, encoding = 0, other = 0;
            for (int trial = 0; trial < 150; ++trial) {
                UnicodeString key;
                // Sixteen characters from 0x20 to 0xFF, so the key stays 16 bytes under one byte
                // per character.
                for (int i = 0; i < 16; ++i) key += static_cast<char16_t>(0x20 + rng() % 0xE0);
                aes->SetKey(key);
                UnicodeString o = u"previous";
                try {
                    const int32_t code = aes->Decrypt(cipher, o);
                    if (code == kErrPadding) {
                        EXPECT_EQ(o, u"");
                        ++padding;
                    } else {
                        EXPECT_EQ(code, kErrSuccess);
                        EXPECT_NE(o, message);
                        ++other;
                    }
                } catch (const EEncodingError&) {
                    EXPECT_EQ(o, u"previous");
                    ++encoding;
                }
            }
            EXPECT_GT(padding, 0) << Name(type);
            if (uni == TUnicode::yesUni) {
                EXPECT_GT(encoding, 0) << Name(type);
            } else {
                EXPECT_EQ(encoding, 0) << Name(type);
            }
            // Most wrong keys leave a last byte above 16.
            EXPECT_GT(padding, other + encoding) << Name(type);
        }
    }
}

// --- Settings the operations need ---------------------------------------------

TEST(AESString, KeyOrIVOfTheWrongLengthRaisesBeforeAnythingIsRead) {
    // A default object has no key, and the message shows the default expects 16 characters, a
    // 128-bit key.
    TAESEncryption noKey;
    UnicodeString message;
    EXPECT_EQ(KelvaneCode([&] { noKey.Encrypt(u"m"); }, &message), 0);
    EXPECT_EQ(message, u"Keylength incorrect, must be 16");
    UnicodeString o = u"previous";
    EXPECT_EQ(KelvaneCode([&] { noKey.Decrypt(u"00", o); }, &message), 0);
    EXPECT_EQ(message, u"Keylength incorrect, must be 16");
    // The key check runs first, so the out text is never touched.
    EXPECT_EQ(o, u"previous");

    auto longer = MakeAES(TAESType::atCBC, TIVMode::rand, TPaddingMode::PKCS7);
    longer->SetKeyLength(TAESKeyLength::kl256);  // keeps the 16-character key
    EXPECT_EQ(KelvaneCode([&] { longer->Encrypt(u"m"); }, &message), 0);
    EXPECT_EQ(message, u"Keylength incorrect, must be 32");
    EXPECT_EQ(KelvaneCode([&] { longer->Decrypt(u"00"); }, &message), 0);
    EXPECT_EQ(message, u"Keylength incorrect, must be 32");

    TAESEncryption noIV;
    noIV.SetKey(kKey32.substr(0, 16));
    // A userdefined IV with none set fails in both directions, while a random IV would need none.
    noIV.SetIVMode(TIVMode::userdefined);
    EXPECT_EQ(KelvaneCode([&] { noIV.Encrypt(u"m"); }, &message), 0);
    EXPECT_EQ(message, u"IV length incorrect, must be 16");
    EXPECT_EQ(KelvaneCode([&] { noIV.Decrypt(u"00", o); }, &message), 0);
    EXPECT_EQ(message, u"IV length incorrect, must be 16");
    // ECB uses no IV.
    noIV.SetAType(TAESType::atECB);
    // ECB reads no IV, so the same object now works.
    EXPECT_EQ(noIV.Decrypt(noIV.Encrypt(u"m")), u"m");
}

TEST(AESString, AllocationFailuresRaiseAndReleaseEverything) {
    auto aes = MakeAES(TAESType::atCBC, TIVMode::rand, TPaddingMode::PKCS7);
    const UnicodeString message = kMessages[2];
    const UnicodeString cipher = aes->Encrypt(message);
    // successes grows by one per attempt until a whole encrypt-decrypt run completes. After each
    // attempt -1 is set before anything else, and ASSERT_LT bounds the search at 200.
    for (int32_t successes = 0;; ++successes) {
        PlainAllocFailAfter(successes);
        bool done = false;
        try {
            UnicodeString o;
            done = aes->Decrypt(aes->Encrypt(message), o) == kErrSuccess && o == message &&
                   aes->Decrypt(cipher) == message;
        } catch (const EOutOfMemory&) {
        }
        PlainAllocFailAfter(-1);
        if (done)
            break;
        ASSERT_LT(successes, 200);
    }
}

TEST(AESString, NoCopyOfTheMessageOrKeyIsLeftInReleasedMemory) {
    const UnicodeString message = u"Attack at dawn: the plan lies in the blue folder.";
    for (TConvertType format : kFormats) {
        for (TUnicode uni : {TUnicode::yesUni, TUnicode::noUni}) {
            SCOPED_TRACE(Name(format));
            auto aes = MakeAES(TAESType::atCBC, TIVMode::rand, TPaddingMode::PKCS7,
                               TAESKeyLength::kl256, format, uni);
            // The forms of the message and the key text that must not remain in any block freed
            // during each call.
            std::vector<Bytes> secrets = SecretForms(Utf8(message));
            secrets.push_back(TextBytes(kKey32));
            UnicodeString cipher;
            EXPECT_EQ(FreedBlocksHolding(secrets, [&] { cipher = aes->Encrypt(message); }), 0);
            UnicodeString restored;
            EXPECT_EQ(FreedBlocksHolding(secrets, [&] { restored = aes->Decrypt(cipher); }), 0);
            EXPECT_EQ(restored, message);
        }
    }
    // A clear text that is not UTF-8 ("\u00e9" is the lone byte 0xE9) fails
    // when read under yesUni, after the text before it has been decoded.
    auto noUni = MakeAES(TAESType::atCBC, TIVMode::rand, TPaddingMode::PKCS7, TAESKeyLength::kl256,
                         TConvertType::base64, TUnicode::noUni);
    const UnicodeString cipher = noUni->Encrypt(message + u"\u00e9");
    noUni->SetUnicode(TUnicode::yesUni);
    // The failing decode must not leave the partly decoded clear text in freed memory either.
    EXPECT_EQ(FreedBlocksHolding(SecretForms(Utf8(message)),
                                 [&] {
                                     UnicodeString restored;
                                     EXPECT_THROW(noUni->Decrypt(cipher, restored), EEncodingError);
                                 }),
              0);
}
