// Buffer encryption: layout, output lengths, the order of the argument tests,
// padding rules, and OpenSSL as the oracle for every mode, key length,
// padding and IV choice.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/tests/aes_oracle.h"
#include "engine/tests/seams/failure_seams.h"

namespace {

using talvor::test::OracleCrypt;
using talvor::test::Pkcs7Pad;
using talvor::test::RandomVector;

// Output buffers start filled with this byte; any change to it shows a write.
constexpr uint8_t kCanary = 0xA5;
// The starting value of every length out-parameter; if it is still there after the call, no length
// was stored.
constexpr uint32_t kUnset = 0xDEADBEEF;
const int32_t kKeyBits[] = {128, 192, 256};
const AESMode kModes[] = {kModeECB, kModeCBC, kModeOFB, kModeCTR};

// Only the first 16 or 24 bytes are used for 128 or 192-bit keys.
const uint8_t kKey[32] = {0x60, 0x3d, 0xeb, 0x10, 0x15, 0xca, 0x71, 0xbe, 0x2b, 0x73, 0xae,
                          0xf0, 0x85, 0x7d, 0x77, 0x81, 0x1f, 0x35, 0x2c, 0x07, 0x3b, 0x61,
                          0x08, 0xd7, 0x2d, 0x98, 0x10, 0xa3, 0x09, 0x14, 0xdf, 0xf4};
const uint8_t kIv[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                         0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};

// Caller-sized output with canary bytes behind it, to catch any overrun.
struct Output {
    // Holds size bytes for the callee plus 16 canary bytes after them. Head reads back the first n
    // bytes.
    explicit Output(size_t size) : bytes(size + 16, kCanary), size(size) {}
    uint8_t* data() { return bytes.data(); }
    std::vector<uint8_t> Head(size_t n) const { return {bytes.begin(), bytes.begin() + n}; }
    // True when every byte from `from` to the end still holds the canary. With from = 0, this
    // means nothing was written at all.
    bool CanaryIntact(size_t from) const {
        for (size_t i = from; i < bytes.size(); ++i)
            if (bytes[i] != kCanary)
                return false;
        return true;
    }
    bool Untouched() const { return CanaryIntact(0); }
    std::vector<uint8_t> bytes;
    size_t size;
};

size_t EncryptedSize(size_t len, bool pkcs7, bool ivWritten) {
    // PKCS#7 always adds 1..16 bytes, so 0 → 16, 15 → 16 and 16 → 32. A written IV adds 16 in
    // front: 20 bytes padded with an IV gives 48.
    return (pkcs7 ? (len / 16 + 1) * 16 : len) + (ivWritten ? 16 : 0);
}

// --- OpenSSL differential -------------------------------------------------

struct DiffCase {
    int32_t keyBits;
    AESMode mode;
    bool pkcs7;
    bool randomIv;
};

// The names array is indexed by mode, which works because AllDiffCases only produces modes 0..3.
// An example name is CBC256Pkcs7RandomIv.
std::string DiffName(const testing::TestParamInfo<DiffCase>& info) {
    static const char* const names[] = {"ECB", "CBC", "OFB", "CTR"};
    const DiffCase& c = info.param;
    return std::string(names[c.mode]) + std::to_string(c.keyBits) + (c.pkcs7 ? "Pkcs7" : "NoPad") +
           (c.randomIv ? "RandomIv" : "GivenIv");
}

// 3 key sizes × 4 modes × 2 paddings × 2 IV choices gives 48 cases.
std::vector<DiffCase> AllDiffCases() {
    std::vector<DiffCase> cases;
    for (int32_t bits : kKeyBits)
        for (AESMode mode : kModes)
            for (bool pkcs7 : {false, true})
                for (bool randomIv : {false, true}) cases.push_back({bits, mode, pkcs7, randomIv});
    return cases;
}

void PrintTo(const DiffCase& c, std::ostream* os) {
    *os << "mode " << c.mode << ", " << c.keyBits << " bits";
}

class BufferDifferential : public testing::TestWithParam<DiffCase> {};

TEST_P(BufferDifferential, MatchesOpenSslAndRoundTrips) {
    const DiffCase c = GetParam();
    // Seeds from the case itself, so each case reproduces its own lengths and data. CBC, 256,
    // PKCS#7 with a random IV gives 24832 + 13 + 5 + 1 = 24851.
    std::mt19937 rng(
        static_cast<uint32_t>(c.keyBits * 97 + c.mode * 13 + c.pkcs7 * 5 + c.randomIv));
    std::vector<size_t> lengths;
    // Lengths 0..64 cover each remainder on both sides of the first block boundaries, and eight
    // random lengths below 4096 are added.
    for (size_t n = 0; n <= 64; ++n) lengths.push_back(n);
    for (int i = 0; i < 8; ++i) lengths.push_back(rng() % 4096);
    // ECB neither draws nor writes an IV, even when a random IV is requested.
    const bool ivWritten = c.randomIv && c.mode != kModeECB;

    for (size_t len : lengths) {
        // Without padding only whole blocks are encrypted here, CTR included.
        if (!c.pkcs7 && len % 16 != 0)
            continue;
        SCOPED_TRACE("len " + std::to_string(len));
        const std::vector<uint8_t> key = RandomVector(rng, 32);
        const std::vector<uint8_t> givenIv = RandomVector(rng, 16);
        const std::vector<uint8_t> clear = RandomVector(rng, len);
        const size_t expectedLen = EncryptedSize(len, c.pkcs7, ivWritten);

        Output sealed(expectedLen);
        uint32_t outLen = kUnset;
        ASSERT_EQ(
            AESEncryptBuffer(clear.data(), static_cast<uint32_t>(len), sealed.data(), &outLen,
                             key.data(), c.keyBits, c.randomIv, givenIv.data(), c.pkcs7, c.mode),
            kErrSuccess);
        ASSERT_EQ(outLen, expectedLen);
        ASSERT_TRUE(sealed.CanaryIntact(expectedLen));

        // A drawn IV is the first 16 bytes of the output. The oracle is run with that IV, and the
        // IV is then put in front of the oracle's result.
        const uint8_t* iv = ivWritten ? sealed.data() : givenIv.data();
        std::vector<uint8_t> expected =
            OracleCrypt(true, c.keyBits, c.mode, key.data(), iv, c.pkcs7 ? Pkcs7Pad(clear) : clear);
        if (ivWritten)
            expected.insert(expected.begin(), sealed.data(), sealed.data() + 16);
        ASSERT_EQ(sealed.Head(expectedLen), expected);

        Output opened(len);
        uint32_t clearLen = kUnset;
        // The same flag tells decryption to take the IV from the front of the sealed data instead
        // of givenIv.
        ASSERT_EQ(AESDecryptBuffer(sealed.data(), outLen, opened.data(), &clearLen, key.data(),
                                   c.keyBits, c.randomIv, givenIv.data(), c.pkcs7, c.mode),
                  kErrSuccess);
        // A length is stored only with PKCS#7; without padding clearLen must keep its starting
        // value.
        EXPECT_EQ(clearLen, c.pkcs7 ? len : kUnset);
        EXPECT_EQ(opened.Head(len), clear);
        EXPECT_TRUE(opened.CanaryIntact(len));
    }
}

// Runs one test per DiffCase, named by DiffName.
INSTANTIATE_TEST_SUITE_P(AllModesKeysPaddingsIvs, BufferDifferential,
                         testing::ValuesIn(AllDiffCases()), DiffName);

// CTR without padding takes any length, as a stream cipher does.
TEST(BufferDecrypt, CtrWithoutPaddingDecryptsAnyLengthLikeOpenSsl) {
    std::mt19937 rng(7);
    for (int32_t bits : kKeyBits) {
        for (size_t len = 0; len <= 50; ++len) {
            const std::vector<uint8_t> clear = RandomVector(rng, len);
            // A CTR ciphertext from OpenSSL is exactly as long as the clear text, including
            // lengths that are not whole blocks.
            const std::vector<uint8_t> sealed = OracleCrypt(true, bits, kModeCTR, kKey, kIv, clear);
            Output opened(len);
            uint32_t outLen = kUnset;
            ASSERT_EQ(AESDecryptBuffer(sealed.data(), static_cast<uint32_t>(len), opened.data(),
                                       &outLen, kKey, bits, 0, kIv, 0, kModeCTR),
                      kErrSuccess);
            EXPECT_EQ(opened.Head(len), clear);
            EXPECT_TRUE(opened.CanaryIntact(len));
            // No padding means no length is stored.
            EXPECT_EQ(outLen, kUnset);
        }
    }
}

// --- Layout and lengths ---------------------------------------------------

TEST(BufferEncrypt, EmptyCbcWithRandomIvIsIvThenOnePaddingBlock) {
    Output sealed(32);
    uint32_t outLen = 0;
    // The message pointer is non-null and its length is 0. The output is a drawn IV followed by
    // one block of sixteen 0x10 padding bytes.
    ASSERT_EQ(AESEncryptBuffer(kKey, 0, sealed.data(), &outLen, kKey, 128, 1, nullptr, 1, kModeCBC),
              kErrSuccess);
    ASSERT_EQ(outLen, 32u);
    std::vector<uint8_t> block(16, 0x10);
    // The first CBC block is E(padding XOR IV), so XORing with the written IV and applying
    // single-block ECB reproduces it.
    for (int i = 0; i < 16; ++i) block[i] ^= sealed.bytes[i];
    EXPECT_EQ(std::vector<uint8_t>(sealed.bytes.begin() + 16, sealed.bytes.begin() + 32),
              OracleCrypt(true, 128, kModeECB, kKey, nullptr, block));
    EXPECT_TRUE(sealed.CanaryIntact(32));
}

TEST(BufferEncrypt, Pkcs7LengthsWithoutIv) {
    const struct {
        uint32_t len, expected;
    } rows[] = {{0, 16}, {15, 16}, {16, 32}, {17, 32}, {31, 32}, {32, 48}};
    std::vector<uint8_t> clear(64, 0x42);
    for (const auto& row : rows) {
        Output sealed(row.expected);
        uint32_t outLen = 0;
        ASSERT_EQ(AESEncryptBuffer(clear.data(), row.len, sealed.data(), &outLen, kKey, 256, 0, kIv,
                                   1, kModeCBC),
                  kErrSuccess);
        EXPECT_EQ(outLen, row.expected) << row.len;
        EXPECT_TRUE(sealed.CanaryIntact(row.expected));
    }
}

TEST(BufferEncrypt, EcbDrawsAndWritesNoIv) {
    std::vector<uint8_t> clear(20, 0x33);
    Output sealed(32);
    uint32_t outLen = 0;
    // Even a failing random provider is not reached in ECB.
    RandomSetFailureForTesting(1);
    const ErrorCode rc = AESEncryptBuffer(clear.data(), 20, sealed.data(), &outLen, kKey, 128, 1,
                                          nullptr, 1, kModeECB);
    // The failure switch is reset before the asserts, which return early on failure and could
    // otherwise leave it set for later tests.
    RandomSetFailureForTesting(0);
    ASSERT_EQ(rc, kErrSuccess);
    EXPECT_EQ(outLen, 32u);
    EXPECT_EQ(sealed.Head(32), OracleCrypt(true, 128, kModeECB, kKey, nullptr, Pkcs7Pad(clear)));
}

TEST(BufferEncrypt, RandomIvsDifferBetweenCalls) {
    Output first(32), second(32);
    uint32_t outLen = 0;
    // CTR without padding: 16 IV bytes plus 16 data bytes.
    ASSERT_EQ(AESEncryptBuffer(kKey, 16, first.data(), &outLen, kKey, 128, 1, nullptr, 0, kModeCTR),
              kErrSuccess);
    ASSERT_EQ(
        AESEncryptBuffer(kKey, 16, second.data(), &outLen, kKey, 128, 1, nullptr, 0, kModeCTR),
        kErrSuccess);
    // Only the IVs in the first 16 bytes are compared.
    EXPECT_NE(first.Head(16), second.Head(16));
}

TEST(BufferEncrypt, StringIsTheBufferOfItsBytesWithoutNul) {
    // 17 characters; in OFB with padding both calls must produce 32 bytes.
    const char* text = "seventeen bytes!!";
    Output fromString(32), fromBuffer(32);
    uint32_t stringLen = 0, bufferLen = 0;
    ASSERT_EQ(AESEncryptString(text, fromString.data(), &stringLen, kKey, 192, 0, kIv, 1, kModeOFB),
              kErrSuccess);
    ASSERT_EQ(AESEncryptBuffer(reinterpret_cast<const uint8_t*>(text), 17, fromBuffer.data(),
                               &bufferLen, kKey, 192, 0, kIv, 1, kModeOFB),
              kErrSuccess);
    EXPECT_EQ(stringLen, 32u);
    EXPECT_EQ(bufferLen, 32u);
    // Whole buffers are compared, canaries included, so neither call wrote past 32 bytes.
    EXPECT_EQ(fromString.bytes, fromBuffer.bytes);
}

// --- Order of the argument tests --------------------------------------------

TEST(BufferEncrypt, ArgumentTestsInOrder) {
    // Each row holds one fault that is reached only if every earlier test passes. The first row
    // shows the no-padding length test precedes the null tests. The "key null" row, with bad
    // keyBits, shows null pointers are found before key size. The ECB row shows a null IV is
    // ignored there.
    uint8_t clear[32] = {};
    const struct {
        const char* name;
        const uint8_t* msg;
        uint32_t len;
        bool out;
        const uint8_t* key;
        int32_t keyBits;
        uint8_t ivRandom;
        const uint8_t* iv;
        uint8_t pkcs7;
        AESMode mode;
        ErrorCode expected;
    } rows[] = {
        {"no padding, 20 bytes, before the null tests", nullptr, 20, false, nullptr, 100, 1,
         nullptr, 0, 9, kErrClearLength},
        {"msg null", nullptr, 16, true, kKey, 128, 0, kIv, 1, kModeCBC, kErrNullPointer},
        {"out null", clear, 16, false, kKey, 128, 0, kIv, 1, kModeCBC, kErrNullPointer},
        {"key null", clear, 16, true, nullptr, 100, 0, kIv, 1, kModeCBC, kErrNullPointer},
        {"iv null where it is used", clear, 16, true, kKey, 100, 0, nullptr, 1, kModeCBC,
         kErrNullPointer},
        {"bad keyBits", clear, 16, true, kKey, 100, 0, kIv, 1, kModeCBC, kErrKeySize},
        {"bad keyBits in ECB, iv null unused", clear, 16, true, kKey, 0, 0, nullptr, 1, kModeECB,
         kErrKeySize},
        {"bad mode found at the first block", clear, 16, true, kKey, 128, 0, kIv, 1, 4, kErrMode},
        {"bad mode, no padding", clear, 32, true, kKey, 128, 0, kIv, 0, -1, kErrMode},
        // An output length that a 32-bit count cannot hold is refused unread.
        {"output length beyond 32 bits (PKCS#7)", nullptr, 0xFFFFFFF0u, false, nullptr, 128, 0,
         nullptr, 1, kModeECB, kErrClearLength},
        {"output length beyond 32 bits (drawn IV)", nullptr, 0xFFFFFFF0u, false, nullptr, 128, 1,
         nullptr, 0, kModeCBC, kErrClearLength},
    };
    // In the last two rows, 0xFFFFFFF0 plus 16 bytes of padding or IV is 2^32, one more than
    // outLen can hold. The null pointers in those rows show the length is refused first.
    for (const auto& row : rows) {
        Output sealed(64);
        uint32_t outLen = kUnset;
        EXPECT_EQ(AESEncryptBuffer(row.msg, row.len, row.out ? sealed.data() : nullptr, &outLen,
                                   row.key, row.keyBits, row.ivRandom, row.iv, row.pkcs7, row.mode),
                  row.expected)
            << row.name;
        EXPECT_TRUE(sealed.Untouched()) << row.name;
        // No failing call stores a length.
        EXPECT_EQ(outLen, kUnset) << row.name;
    }
}

TEST(BufferEncrypt, RandomFailureComesBeforeKeySizeAndLeavesOutUntouched) {
    // Bad keyBits and a failing provider together return kErrRandom, so the IV is drawn before the
    // key size is checked. A failed draw writes nothing.
    Output sealed(48);
    uint32_t outLen = kUnset;
    RandomSetFailureForTesting(1);
    const ErrorCode rc =
        AESEncryptBuffer(kKey, 16, sealed.data(), &outLen, kKey, 100, 1, nullptr, 1, kModeCBC);
    RandomSetFailureForTesting(0);
    EXPECT_EQ(rc, kErrRandom);
    EXPECT_TRUE(sealed.Untouched());
    EXPECT_EQ(outLen, kUnset);
}

// After a successful draw the IV is already in out[0..15], so a later failure leaves it there but
// writes nothing after it. With mode 4, a null outLen is reported before the bad mode.
TEST(BufferEncrypt, FailuresAfterTheDrawLeaveOnlyTheIvInOut) {
    const struct {
        int32_t keyBits;
        AESMode mode;
        bool outLen;
        ErrorCode expected;
    } rows[] = {{100, kModeCBC, false, kErrKeySize},
                {128, 4, false, kErrNullPointer},
                {128, 4, true, kErrMode}};
    for (const auto& row : rows) {
        Output sealed(48);
        uint32_t outLen = kUnset;
        uint32_t* outLenArg = row.outLen ? &outLen : nullptr;
        EXPECT_EQ(AESEncryptBuffer(kKey, 16, sealed.data(), outLenArg, kKey, row.keyBits, 1,
                                   nullptr, 1, row.mode),
                  row.expected);
        EXPECT_FALSE(sealed.CanaryIntact(0)) << "the IV is written";
        EXPECT_TRUE(sealed.CanaryIntact(16)) << "nothing after the IV";
        EXPECT_EQ(outLen, kUnset);
    }
}

TEST(BufferEncrypt, StringNullIsRefusedFirst) {
    Output sealed(16);
    uint32_t outLen = kUnset;
    // Every argument is null or invalid, yet kErrNullPointer comes first, ahead of the bad mode 9
    // and keyBits 1.
    EXPECT_EQ(AESEncryptString(nullptr, nullptr, nullptr, nullptr, 1, 0, nullptr, 0, 9),
              kErrNullPointer);
    // 20 bytes without padding in CBC are not whole blocks.
    EXPECT_EQ(AESEncryptString("twenty bytes of text", sealed.data(), &outLen, kKey, 128, 0, kIv, 0,
                               kModeCBC),
              kErrClearLength);
    EXPECT_TRUE(sealed.Untouched());
}

TEST(BufferDecrypt, ArgumentTestsInOrder) {
    // Each row holds one fault; the row order shows which test is reached first. A length that is
    // not whole blocks beats null pointers and the bad mode 7. In CTR, input shorter than the IV
    // is reported before the PKCS#7 block rule. 26 bytes are a 16-byte IV plus 10. Key size is
    // checked before a null outLen, and a null outLen before the mode.
    uint8_t sealed[48] = {};
    const struct {
        const char* name;
        const uint8_t* in;
        uint32_t len;
        bool out;
        const uint8_t* key;
        int32_t keyBits;
        uint8_t ivInText;
        const uint8_t* iv;
        uint8_t pkcs7;
        AESMode mode;
        bool outLen;
        ErrorCode expected;
    } rows[] = {
        {"CBC, 10 bytes, before the null tests", nullptr, 10, false, nullptr, 100, 1, nullptr, 1,
         kModeCBC, true, kErrCipherLength},
        {"bad mode, 10 bytes", sealed, 10, true, kKey, 128, 0, kIv, 0, 7, true, kErrCipherLength},
        {"in null", nullptr, 16, true, kKey, 128, 0, kIv, 1, kModeCBC, true, kErrNullPointer},
        {"out null", sealed, 16, false, kKey, 128, 0, kIv, 1, kModeCBC, true, kErrNullPointer},
        {"key null", sealed, 16, true, nullptr, 100, 1, kIv, 1, kModeCBC, true, kErrNullPointer},
        {"iv null where it is used", sealed, 16, true, kKey, 100, 0, nullptr, 1, kModeCBC, true,
         kErrNullPointer},
        {"CTR, IV in text, 10 bytes", sealed, 10, true, kKey, 100, 1, nullptr, 0, kModeCTR, true,
         kErrIvInInput},
        {"CTR, IV in text, 10 bytes, PKCS#7", sealed, 10, true, kKey, 100, 1, nullptr, 1, kModeCTR,
         true, kErrIvInInput},
        {"CTR, PKCS#7, data not whole blocks", sealed, 26, true, kKey, 100, 1, nullptr, 1, kModeCTR,
         true, kErrCipherLength},
        {"CTR, PKCS#7, 10 bytes without IV", sealed, 10, true, kKey, 128, 0, kIv, 1, kModeCTR, true,
         kErrCipherLength},
        {"bad keyBits", sealed, 32, true, kKey, 100, 1, nullptr, 1, kModeCBC, false, kErrKeySize},
        {"outLen null with PKCS#7", sealed, 32, true, kKey, 128, 1, nullptr, 1, kModeCBC, false,
         kErrNullPointer},
        {"bad mode at the first block", sealed, 32, true, kKey, 128, 1, nullptr, 1, 4, true,
         kErrMode},
        {"bad mode, no padding", sealed, 32, true, kKey, 128, 0, kIv, 0, -1, true, kErrMode},
    };
    for (const auto& row : rows) {
        Output opened(48);
        uint32_t outLen = kUnset;
        EXPECT_EQ(AESDecryptBuffer(row.in, row.len, row.out ? opened.data() : nullptr,
                                   row.outLen ? &outLen : nullptr, row.key, row.keyBits,
                                   row.ivInText, row.iv, row.pkcs7, row.mode),
                  row.expected)
            << row.name;
        EXPECT_TRUE(opened.Untouched()) << row.name;
        // The length is left unstored on every failure.
        EXPECT_EQ(outLen, kUnset) << row.name;
    }
}

// --- Decryption edge cases --------------------------------------------------

// Ciphertext whose last block decrypts (CBC, given IV) to a chosen last byte.
std::vector<uint8_t> SealedWithLastByte(uint8_t last) {
    std::vector<uint8_t> clear(48, 0x61);
    clear.back() = last;
    return OracleCrypt(true, 128, kModeCBC, kKey, kIv, clear);
}

// 0x11 is 17, more than a block can pad. The first two blocks are written, the last is not, and no
// length is stored.
TEST(BufferDecrypt, PadValueAboveSixteenKeepsEarlierBlocksAndStoresNoLength) {
    const std::vector<uint8_t> sealed = SealedWithLastByte(0x11);
    Output opened(48);
    uint32_t outLen = kUnset;
    EXPECT_EQ(
        AESDecryptBuffer(sealed.data(), 48, opened.data(), &outLen, kKey, 128, 0, kIv, 1, kModeCBC),
        kErrPadding);
    EXPECT_EQ(opened.Head(32), std::vector<uint8_t>(32, 0x61));
    EXPECT_TRUE(opened.CanaryIntact(32));
    EXPECT_EQ(outLen, kUnset);
}

TEST(BufferDecrypt, OnlyTheLastPadByteIsExamined) {
    const struct {
        uint8_t last;
        uint32_t kept;
    } rows[] = {{0x00, 48}, {0x01, 47}, {0x0F, 33}, {0x10, 32}};
    for (const auto& row : rows) {
        const std::vector<uint8_t> sealed = SealedWithLastByte(row.last);
        Output opened(48);
        uint32_t outLen = kUnset;
        ASSERT_EQ(AESDecryptBuffer(sealed.data(), 48, opened.data(), &outLen, kKey, 128, 0, kIv, 1,
                                   kModeCBC),
                  kErrSuccess);
        EXPECT_EQ(outLen, row.kept) << int(row.last);
        EXPECT_TRUE(opened.CanaryIntact(row.kept)) << int(row.last);
    }
}

// 16 bytes taken as the IV leave no data block, as does an empty input with a given IV. Both
// succeed, write nothing and store no length.
TEST(BufferDecrypt, NoDataBlockWithPkcs7WritesAndStoresNothing) {
    Output opened(16);
    uint32_t outLen = kUnset;
    EXPECT_EQ(AESDecryptBuffer(kIv, 16, opened.data(), &outLen, kKey, 128, 1, nullptr, 1, kModeCBC),
              kErrSuccess);
    EXPECT_EQ(AESDecryptBuffer(kIv, 0, opened.data(), &outLen, kKey, 128, 0, kIv, 1, kModeCBC),
              kErrSuccess);
    EXPECT_TRUE(opened.Untouched());
    EXPECT_EQ(outLen, kUnset);
}

TEST(BufferDecrypt, CtrTenBytesWithoutIvGiveTenBytes) {
    const std::vector<uint8_t> clear(10, 0x5A);
    const std::vector<uint8_t> sealed = OracleCrypt(true, 256, kModeCTR, kKey, kIv, clear);
    Output opened(10);
    // The NoLen variant has no length out-parameter; here it returns all 10 bytes.
    ASSERT_EQ(
        AESDecryptBufferNoLen(sealed.data(), 10, opened.data(), kKey, 256, 0, kIv, 0, kModeCTR),
        kErrSuccess);
    EXPECT_EQ(opened.Head(10), clear);
    EXPECT_TRUE(opened.CanaryIntact(10));
}

// 21 bytes pad to 32, and the written IV makes 48. Decryption must then write exactly the 21 clear
// bytes.
TEST(BufferDecrypt, NoLenVariantDecryptsWithPadding) {
    const std::vector<uint8_t> clear(21, 0x17);
    Output sealed(48);
    uint32_t outLen = 0;
    ASSERT_EQ(AESEncryptBuffer(clear.data(), 21, sealed.data(), &outLen, kKey, 128, 1, nullptr, 1,
                               kModeOFB),
              kErrSuccess);
    Output opened(32);
    ASSERT_EQ(AESDecryptBufferNoLen(sealed.data(), outLen, opened.data(), kKey, 128, 1, nullptr, 1,
                                    kModeOFB),
              kErrSuccess);
    EXPECT_EQ(opened.Head(21), clear);
    EXPECT_TRUE(opened.CanaryIntact(21));
}

// A wrong key finds a random last byte: either -208 or a short clear text,
// never a write beyond the caller's buffer.
TEST(BufferDecrypt, WrongKeyNeverOverrunsTheOutput) {
    // The wrong key leaves a random last byte. Bytes 17..255 fail, which is 239 of 256 or about
    // 187 of 200 runs, hence the threshold of 100. Bytes 0..16 succeed with a shorter text.
    std::mt19937 rng(11);
    int padFailures = 0;
    for (int i = 0; i < 200; ++i) {
        const std::vector<uint8_t> clear = RandomVector(rng, rng() % 64);
        Output sealed(96);
        uint32_t outLen = 0;
        ASSERT_EQ(AESEncryptBuffer(clear.data(), static_cast<uint32_t>(clear.size()), sealed.data(),
                                   &outLen, kKey, 128, 1, nullptr, 1, kModeCBC),
                  kErrSuccess);
        uint8_t wrongKey[16] = {1};
        // The output is sized to the sealed data without its IV, so a write past the data would
        // hit the canary.
        Output opened(outLen - 16);
        uint32_t clearLen = kUnset;
        const ErrorCode rc = AESDecryptBuffer(sealed.data(), outLen, opened.data(), &clearLen,
                                              wrongKey, 128, 1, nullptr, 1, kModeCBC);
        ASSERT_TRUE(rc == kErrSuccess || rc == kErrPadding);
        if (rc == kErrPadding)
            ++padFailures;
        if (rc == kErrSuccess) {
            EXPECT_LE(clearLen, outLen - 16);
        }
        EXPECT_TRUE(opened.CanaryIntact(outLen - 16));
    }
    EXPECT_GT(padFailures, 100);
}

}  // namespace
