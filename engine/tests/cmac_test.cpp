// AES-CMAC: published examples through every form, Wycheproof, OpenSSL's
// CMAC as the oracle, tag lengths, verification, the order of the tests and
// files around the chunk size.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/tests/aes_oracle.h"
#include "engine/tests/seams/failure_seams.h"
#include "engine/tests/test_support.h"

namespace {

using talvor::test::Block;
using talvor::test::Bytes;
using talvor::test::Hex;
using talvor::test::KeyBits;
using talvor::test::RandomVector;
using talvor::test::ReadWholeFile;
using talvor::test::ScratchDir;
using talvor::test::WriteWholeFile;

// Tag through the buffer form; tagBits / 8 rounded up bytes.
Bytes BufferTag(const Bytes& msg, const Bytes& key, uint32_t tagBits = 128) {
    // The tag is sized (tagBits + 7) / 8 bytes, so 100 bits gives 13 and 0 bits gives 0. The
    // reserve keeps data() pointing at real storage when the size is zero, so the 0-bit case never
    // passes a null tag pointer. EXPECT rather than ASSERT lets a failed call still return the tag
    // for comparison.
    Bytes tag;
    tag.reserve(16);  // a real buffer even for a 0-bit tag
    tag.resize((tagBits + 7) / 8);
    EXPECT_EQ(AESCMACBuffer(msg.data(), static_cast<uint32_t>(msg.size()), key.data(), KeyBits(key),
                            tag.data(), tagBits),
              kErrSuccess);
    return tag;
}

// Builds the reference tag with OpenSSL's CMAC over the CBC cipher that matches the key length.
// Any length other than 16 or 24 bytes selects AES-256-CBC. The whole message goes through one
// update, and final must report exactly 16 bytes.
Bytes OpenSslCmac(const Bytes& msg, const Bytes& key) {
    const char* cipher = key.size() == 16   ? "AES-128-CBC"
                         : key.size() == 24 ? "AES-192-CBC"
                                            : "AES-256-CBC";
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, const_cast<char*>(cipher), 0),
        OSSL_PARAM_construct_end()};
    Bytes tag(16);
    size_t tagLen = 0;
    const bool ok = EVP_MAC_init(ctx, key.data(), key.size(), params) == 1 &&
                    EVP_MAC_update(ctx, msg.data(), msg.size()) == 1 &&
                    EVP_MAC_final(ctx, tag.data(), &tagLen, tag.size()) == 1 && tagLen == 16;
    // Both handles are freed before the result is checked, so a failure reports through
    // EXPECT_TRUE without leaking them.
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    EXPECT_TRUE(ok) << "OpenSSL CMAC failed";
    return tag;
}

// Counts the entries of /proc/self/fd. The iterator's own descriptor is counted alike on every
// call, so only the difference between two counts means anything.
size_t OpenDescriptors() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                             std::filesystem::directory_iterator()));
}

// --- Published examples -------------------------------------------------------

// RFC 4493 section 4 (AES-128) and SP 800-38B appendix D (AES-192, AES-256):
// the message is a prefix of one 64-byte text.
const char* const kExampleText =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

// One published key with its two subkeys and its full tags. The tags are indexed like the lengths
// table in the tag test.
struct Example {
    const char* key;
    const char* K1;
    const char* K2;
    const char* tags[4];  // for message lengths 0, 16, 40 and 64
};

// The rows are in the order AES-128, AES-192, AES-256. Later tests take kExamples[0] as the
// 128-bit key and kExamples[2] as the 256-bit key.
const Example kExamples[] = {
    {"2b7e151628aed2a6abf7158809cf4f3c",
     "fbeed618357133667c85e08f7236a8de",
     "f7ddac306ae266ccf90bc11ee46d513b",
     {"bb1d6929e95937287fa37d129b756746", "070a16b46b4d4144f79bdd9dd04a287c",
      "dfa66747de9ae63030ca32611497c827", "51f0bebf7e3b9d92fc49741779363cfe"}},
    {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
     "448a5b1c93514b273ee6439dd4daa296",
     "8914b63926a2964e7dcc873ba9b5452c",
     {"d17ddf46adaacde531cac483de7a9367", "9e99a7bf31e710900662f65e617c5184",
      "8a1de5be2eb31aad089a82e6ee908b0e", "a1d5df0eed790f794d77589659f39a11"}},
    {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "cad1ed03299eedac2e9a99808621502f",
     "95a3da06533ddb585d3533010c42a0d9",
     {"028962f61b7bf89efc6b551f4667d983", "28a7023f452e8f82bd4bf28d8c37c35c",
      "aaf3d8f1de5640c232f5b169b9c911e6", "e1992190549f6ed5696a2c056c315410"}},
};

TEST(Cmac, PublishedSubkeys) {
    for (const Example& example : kExamples) {
        const Bytes key = Hex(example.key);
        AESBlock K1, K2;
        // CMACSubkeys takes the key length in 32-bit words, not bits. The three keys give 4, 6 and
        // 8.
        EXPECT_EQ(CMACSubkeys(key.data(), static_cast<int32_t>(key.size() / 4), K1, K2),
                  kErrSuccess);
        EXPECT_EQ(Block(K1), Hex(example.K1)) << example.key;
        EXPECT_EQ(Block(K2), Hex(example.K2)) << example.key;
    }
}

// Each published tag is checked through six entry points: the buffer, string and file forms of tag
// generation, then of verification.
TEST(Cmac, PublishedTagsThroughBufferStringAndFile) {
    ScratchDir dir;
    const Bytes text = Hex(kExampleText);
    const size_t lengths[] = {0, 16, 40, 64};
    for (const Example& example : kExamples) {
        const Bytes key = Hex(example.key);
        const auto keyBits = KeyBits(key);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(std::string(example.key) + " length " + std::to_string(lengths[i]));
            // The message is the first 0, 16, 40 or 64 bytes of the shared text. This covers the
            // empty message, one whole block, a partial last block and four whole blocks.
            Bytes msg(text.begin(), text.begin() + static_cast<long>(lengths[i]));
            // For length 0 this gives the vector real storage, so the buffer form gets a non-null
            // pointer with length 0 rather than the null case that CmacOrder expects to be
            // refused.
            msg.reserve(msg.size() + 1);
            const Bytes expected = Hex(example.tags[i]);
            EXPECT_EQ(BufferTag(msg, key), expected);

            // The string form reads up to the first zero byte. A zero inside the message would
            // shorten what it MACs, so the test stops if one is present.
            ASSERT_EQ(std::memchr(msg.data(), 0, msg.size()), nullptr);
            const std::string str(msg.begin(), msg.end());
            Bytes tag(16);
            EXPECT_EQ(AESCMACString(str.c_str(), key.data(), keyBits, tag.data(), 128),
                      kErrSuccess);
            EXPECT_EQ(tag, expected);

            WriteWholeFile(dir.Path("msg"), msg);
            // Clearing the tag ensures that a match proves the file form wrote it, not that the
            // string form's result was left behind.
            std::fill(tag.begin(), tag.end(), 0);
            EXPECT_EQ(AESCMACFile(dir.Path("msg").c_str(), key.data(), keyBits, tag.data(), 128),
                      kErrSuccess);
            EXPECT_EQ(tag, expected);

            // Verification gets the published tag, not the computed one, so a wrong generator
            // cannot make verification agree with itself.
            EXPECT_EQ(AESCMACVerifyBuffer(msg.data(), static_cast<uint32_t>(msg.size()), key.data(),
                                          keyBits, expected.data(), 128),
                      kErrSuccess);
            EXPECT_EQ(AESCMACVerifyString(str.c_str(), key.data(), keyBits, expected.data(), 128),
                      kErrSuccess);
            EXPECT_EQ(AESCMACVerifyFile(dir.Path("msg").c_str(), key.data(), keyBits,
                                        expected.data(), 128),
                      kErrSuccess);
        }
    }
}

// The empty message is E_K((80 00 ... 00) XOR K2) in every form.
TEST(Cmac, EmptyMessageIsTheCipherOfMarkerXorK2) {
    ScratchDir dir;
    WriteWholeFile(dir.Path("empty"), {});
    for (const Example& example : kExamples) {
        const Bytes key = Hex(example.key);
        // Nk is the key length in words. Nk * 32 turns it back into the bit count the CMAC entry
        // points take, for example 4 * 32 = 128.
        const auto Nk = static_cast<int32_t>(key.size() / 4);
        AESBlock K1, K2, expected;
        CMACSubkeys(key.data(), Nk, K1, K2);
        // The padded empty message is a single 1-bit followed by zeros: 0x80 then fifteen zero
        // bytes.
        AESBlock marker = {0x80};
        XorBlock(marker, K2, marker);
        AESKeySchedule w;
        // The expected tag is built from the raw block cipher, independently of the CMAC routines
        // under test.
        AESKeyExpansion(key.data(), w, static_cast<uint32_t>(Nk));
        AESCipher(marker, expected, w, Nk);

        AESBlock fromBuffer, fromString, fromFile;
        // The message pointer is the key itself with length 0. It is non-null but no bytes are
        // read, which separates the empty message from the null-pointer case.
        EXPECT_EQ(AESCMACBuffer(key.data(), 0, key.data(), Nk * 32, fromBuffer, 128), kErrSuccess);
        EXPECT_EQ(AESCMACString("", key.data(), Nk * 32, fromString, 128), kErrSuccess);
        EXPECT_EQ(AESCMACFile(dir.Path("empty").c_str(), key.data(), Nk * 32, fromFile, 128),
                  kErrSuccess);
        EXPECT_EQ(Block(fromBuffer), Block(expected));
        EXPECT_EQ(Block(fromString), Block(expected));
        EXPECT_EQ(Block(fromFile), Block(expected));
    }
}

// --- Wycheproof -------------------------------------------------------------------

// All tags in the file are 128 bits. Its invalid key sizes (0, 8, 64, 160 and
// 320 bits) are refused with -206, which matches "invalid"; shorter tags,
// where the documented behaviour (whole bytes compared) matters, are tested
// below with their own cases.
TEST(CmacWycheproof, ValidTagsMatchModifiedTagsFailInvalidKeySizesRefusedWithKeySizeCode) {
    // TALVOR_TESTDATA_DIR comes from the build. ASSERT stops the test if the file is absent rather
    // than passing with nothing checked.
    std::ifstream file(std::string(TALVOR_TESTDATA_DIR) + "/wycheproof/aes_cmac_test.json");
    ASSERT_TRUE(file) << "missing Wycheproof file";
    const nlohmann::json suite = nlohmann::json::parse(file);
    // The three counters are checked at the end, so an empty or misread file cannot pass by
    // running no cases of some kind.
    int valid = 0, modified = 0, badKeySize = 0;
    for (const auto& group : suite["testGroups"]) {
        // The group's keySize is passed straight through as keyBits. Invalid sizes therefore reach
        // the engine as they stand rather than being derived from the key bytes.
        const auto keyBits = group["keySize"].get<int32_t>();
        const auto tagBits = group["tagSize"].get<uint32_t>();
        for (const auto& test : group["tests"]) {
            SCOPED_TRACE("tcId " + std::to_string(test["tcId"].get<int>()));
            const Bytes key = Hex(test["key"].get<std::string>());
            const Bytes msg = Hex(test["msg"].get<std::string>());
            const Bytes expected = Hex(test["tag"].get<std::string>());
            // The flags array is dumped to JSON text so that a plain substring search can find a
            // flag name.
            const auto flags = test["flags"].dump();
            // The 0xEE fill shows whether tag generation wrote anything. The invalid-key branch
            // requires that it did not.
            Bytes tag(16, 0xEE);
            // Both tag generation and verification run for every case, and each branch decides
            // which results it expects.
            const ErrorCode tagRc = AESCMACBuffer(msg.data(), static_cast<uint32_t>(msg.size()),
                                                  key.data(), keyBits, tag.data(), tagBits);
            const ErrorCode verifyRc =
                AESCMACVerifyBuffer(msg.data(), static_cast<uint32_t>(msg.size()), key.data(),
                                    keyBits, expected.data(), tagBits);
            if (test["result"] == "valid") {
                ++valid;
                EXPECT_EQ(tagRc, kErrSuccess);
                EXPECT_EQ(tag, expected);
                EXPECT_EQ(verifyRc, kErrSuccess);
            } else if (flags.find("InvalidKeySize") != std::string::npos) {
                ++badKeySize;
                EXPECT_EQ(tagRc, kErrKeySize);
                EXPECT_EQ(verifyRc, kErrKeySize);
                EXPECT_EQ(tag, Bytes(16, 0xEE));
            } else {
                ++modified;
                EXPECT_EQ(tagRc, kErrSuccess);
                EXPECT_EQ(verifyRc, kErrCmacTag);
            }
        }
    }
    EXPECT_GT(valid, 0);
    EXPECT_GT(modified, 0);
    EXPECT_GT(badKeySize, 0);
}

// --- OpenSSL differential ----------------------------------------------------------

TEST(Cmac, MatchesOpenSslOnRandomLengthsAndAllKeySizes) {
    // The fixed seed makes every run draw the same keys, messages and tag lengths.
    std::mt19937 rng(2024);
    for (size_t keyBytes : {16, 24, 32}) {
        std::vector<size_t> lengths;
        // Every length from 0 to 80 crosses the block boundaries at 16, 32, 48, 64 and 80. Forty
        // random lengths below 5000 add longer, uneven messages.
        for (size_t n = 0; n <= 80; ++n) lengths.push_back(n);
        for (int i = 0; i < 40; ++i) lengths.push_back(rng() % 5000);
        for (size_t len : lengths) {
            const Bytes key = RandomVector(rng, keyBytes);
            const Bytes msg = RandomVector(rng, len);
            const Bytes expected = OpenSslCmac(msg, key);
            // ASSERT stops at the first mismatch, so one bug does not flood the log with hundreds
            // of failures.
            ASSERT_EQ(BufferTag(msg, key), expected) << keyBytes << " key bytes, length " << len;
            // A shorter tag is the leading bits of the full one.
            const uint32_t tagBits = rng() % 129;
            Bytes truncated = BufferTag(msg, key, tagBits);
            // The expected prefix is (tagBits + 7) / 8 bytes of the full OpenSSL tag.
            Bytes prefix(expected.begin(), expected.begin() + (tagBits + 7) / 8);
            if (tagBits % 8 != 0)
                prefix.back() &= static_cast<uint8_t>(0xFF00 >> (tagBits % 8));
            ASSERT_EQ(truncated, prefix) << tagBits << " bits";
        }
    }
}

// --- Files around the chunk size -----------------------------------------------------

class CmacLargeFile : public testing::TestWithParam<uint32_t> {};

TEST_P(CmacLargeFile, AgreesWithBufferAndOpenSsl) {
    const uint32_t size = GetParam();
    ScratchDir dir;
    // Seeding with the size keeps each parameter's data repeatable and distinct from the other
    // parameters.
    std::mt19937 rng(size);
    const Bytes msg = RandomVector(rng, size);
    WriteWholeFile(dir.Path("big"), msg);
    // The parameter also selects the key size: 16000000 uses 16 bytes, 16000001 uses 24, and any
    // other size uses 32. The three sizes thus cover all three AES key lengths.
    const Bytes key = RandomVector(rng, size == 16000000 ? 16 : size == 16000001 ? 24 : 32);
    const auto keyBits = KeyBits(key);
    Bytes fromFile(16);
    ASSERT_EQ(AESCMACFile(dir.Path("big").c_str(), key.data(), keyBits, fromFile.data(), 128),
              kErrSuccess);
    // The file form is compared with both the buffer form and OpenSSL, so a fault in the file
    // path's chunking cannot hide behind one shared mistake.
    EXPECT_EQ(fromFile, BufferTag(msg, key));
    EXPECT_EQ(fromFile, OpenSslCmac(msg, key));
    EXPECT_EQ(AESCMACVerifyFile(dir.Path("big").c_str(), key.data(), keyBits, fromFile.data(), 128),
              kErrSuccess);
}

// The sizes are exactly 16000000 bytes, one byte past it, and one AES block past it.
INSTANTIATE_TEST_SUITE_P(ChunkBoundaries, CmacLargeFile,
                         testing::Values(16000000u, 16000001u, 16000016u));

// --- Tag lengths and verification -----------------------------------------------------

TEST(Cmac, TagLengthsWriteOnlyTheirBytes) {
    const Bytes key = Hex(kExamples[0].key);
    const Bytes msg = Hex(kExampleText);
    const Bytes full = BufferTag(msg, key);
    const struct {
        uint32_t bits;
        size_t bytes;
    } rows[] = {{128, 16}, {100, 13}, {64, 8}, {8, 1}, {1, 1}, {0, 0}};
    for (const auto& row : rows) {
        // One byte beyond the largest tag is kept at 0xEE to catch a write past the tag's length.
        Bytes tag(17, 0xEE);
        ASSERT_EQ(AESCMACBuffer(msg.data(), 64, key.data(), 128, tag.data(), row.bits),
                  kErrSuccess);
        Bytes expected(full.begin(), full.begin() + static_cast<long>(row.bytes));
        if (row.bits % 8 != 0)
            expected.back() &= static_cast<uint8_t>(0xFF00 >> (row.bits % 8));
        // Every byte past the tag must keep its 0xEE fill. For 0 bits, all 17 bytes stay
        // untouched.
        expected.resize(17, 0xEE);
        EXPECT_EQ(tag, expected) << row.bits << " bits";
    }
}

TEST(CmacVerify, FlippedTagBitsAndChangedMessagesFail) {
    ScratchDir dir;
    const Bytes key = Hex(kExamples[2].key);
    Bytes msg = Hex(kExampleText);
    const std::string str(msg.begin(), msg.end());
    WriteWholeFile(dir.Path("msg"), msg);
    const Bytes tag = BufferTag(msg, key);
    for (int bit = 0; bit < 128; ++bit) {
        Bytes bad = tag;
        // Bit 0 is the most significant bit of byte 0. The mask walks each byte from 0x80 down to
        // 0x01, covering all 128 tag bits.
        bad[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
        EXPECT_EQ(AESCMACVerifyBuffer(msg.data(), 64, key.data(), 256, bad.data(), 128),
                  kErrCmacTag)
            << bit;
    }
    Bytes changed = msg;
    // The buffer and file forms get the last byte changed, and the string form gets the first.
    // Each form must catch a one-bit change at its own end of the message.
    changed[63] ^= 1;
    std::string changedStr = str;
    changedStr[0] ^= 1;
    WriteWholeFile(dir.Path("changed"), changed);
    EXPECT_EQ(AESCMACVerifyBuffer(changed.data(), 64, key.data(), 256, tag.data(), 128),
              kErrCmacTag);
    EXPECT_EQ(AESCMACVerifyString(changedStr.c_str(), key.data(), 256, tag.data(), 128),
              kErrCmacTag);
    EXPECT_EQ(AESCMACVerifyFile(dir.Path("changed").c_str(), key.data(), 256, tag.data(), 128),
              kErrCmacTag);
    // The unchanged file still verifies, so the rejections above come from the content rather than
    // from how files are handled.
    EXPECT_EQ(AESCMACVerifyFile(dir.Path("msg").c_str(), key.data(), 256, tag.data(), 128),
              kErrSuccess);
}

// Verification compares tagBits / 8 whole bytes: the bits of a partial last
// byte are not compared, and a tag shorter than 8 bits matches anything.
TEST(CmacVerify, OnlyWholeTagBytesAreCompared) {
    ScratchDir dir;
    const Bytes key = Hex(kExamples[0].key);
    const Bytes msg = Hex(kExampleText);
    WriteWholeFile(dir.Path("msg"), msg);
    // A 100-bit tag has 13 bytes, but only 100 / 8 = 12 of them are compared. Byte 12 carries bits
    // 96 to 99 in its high nibble.
    Bytes tag = BufferTag(msg, key, 100);
    tag[12] ^= 0x0F;  // outside the 100 bits
    EXPECT_EQ(AESCMACVerifyBuffer(msg.data(), 64, key.data(), 128, tag.data(), 100), kErrSuccess);
    tag[12] ^= 0x10;  // inside the 100 bits, but in the partial byte
    EXPECT_EQ(AESCMACVerifyBuffer(msg.data(), 64, key.data(), 128, tag.data(), 100), kErrSuccess);
    // Byte 11 is inside the 12 compared bytes, so this flip must fail.
    tag[11] ^= 0x01;
    EXPECT_EQ(AESCMACVerifyBuffer(msg.data(), 64, key.data(), 128, tag.data(), 100), kErrCmacTag);

    const uint8_t anything[1] = {0x5A};
    // Below 8 bits no whole byte is compared, so any tag byte matches for any message.
    for (uint32_t bits = 0; bits < 8; ++bits) {
        EXPECT_EQ(AESCMACVerifyBuffer(msg.data(), 64, key.data(), 128, anything, bits),
                  kErrSuccess);
        EXPECT_EQ(AESCMACVerifyString("abc", key.data(), 128, anything, bits), kErrSuccess);
    }
    EXPECT_EQ(AESCMACVerifyFile(dir.Path("msg").c_str(), key.data(), 128, anything, 7),
              kErrSuccess);
    // The file form accepts 7 bits but reports kErrMalloc for 0 bits. The VerifyFile order test
    // below expects the same result.
    EXPECT_EQ(AESCMACVerifyFile(dir.Path("msg").c_str(), key.data(), 128, anything, 0), kErrMalloc);
}

// --- Order of the tests and clean-up ---------------------------------------------------

TEST(CmacOrder, BufferAndStringTestNullsThenTagLengthThenKeySize) {
    // The null rows also carry keyBits 100 and tagBits 200, both invalid, so kErrNullPointer
    // proves nulls are checked first. The 129-bit row keeps keyBits 100, so kErrTagLength proves
    // tag length comes before key size.
    const Bytes key = Hex(kExamples[0].key);
    uint8_t msg[4] = {1, 2, 3, 4};
    const struct {
        const char* name;
        bool msg, key, tag;
        int32_t keyBits;
        uint32_t tagBits;
        ErrorCode expected;
    } rows[] = {
        {"msg null", false, true, true, 100, 200, kErrNullPointer},
        {"tag null", true, true, false, 100, 200, kErrNullPointer},
        {"key null", true, false, true, 100, 200, kErrNullPointer},
        {"tagBits above 128", true, true, true, 100, 129, kErrTagLength},
        {"bad keyBits", true, true, true, 100, 128, kErrKeySize},
        {"keyBits 0", true, true, true, 0, 128, kErrKeySize},
    };
    for (const auto& row : rows) {
        // Thirty-two bytes of 0xEE show that no error path writes any part of the tag.
        Bytes tag(32, 0xEE);
        uint8_t* tagArg = row.tag ? tag.data() : nullptr;
        const uint8_t* keyArg = row.key ? key.data() : nullptr;
        // The same row runs through all four non-file entry points, which must agree on the order
        // of their checks.
        EXPECT_EQ(
            AESCMACBuffer(row.msg ? msg : nullptr, 4, keyArg, row.keyBits, tagArg, row.tagBits),
            row.expected)
            << row.name;
        EXPECT_EQ(
            AESCMACString(row.msg ? "text" : nullptr, keyArg, row.keyBits, tagArg, row.tagBits),
            row.expected)
            << row.name;
        EXPECT_EQ(AESCMACVerifyBuffer(row.msg ? msg : nullptr, 4, keyArg, row.keyBits, tagArg,
                                      row.tagBits),
                  row.expected)
            << row.name;
        EXPECT_EQ(AESCMACVerifyString(row.msg ? "text" : nullptr, keyArg, row.keyBits, tagArg,
                                      row.tagBits),
                  row.expected)
            << row.name;
        // This check also covers the null-tag row, because there the buffer was never passed in.
        EXPECT_EQ(tag, Bytes(32, 0xEE)) << row.name << ": tag untouched";
    }
}

// The file form's checks run in this order: nulls, tag length, opening the file, key size,
// allocating the chunk buffer, then reading. The rows pair bad values so that each error code
// proves which check ran first.
TEST(CmacOrder, FileTestsNullsTagLengthOpenKeySizeAllocationThenRead) {
    ScratchDir dir;
    const Bytes key = Hex(kExamples[0].key);
    WriteWholeFile(dir.Path("msg"), Bytes(100, 7));
    const std::string msg = dir.Path("msg");
    const std::string missing = dir.Path("missing");
    // An empty name gives the scratch directory's own path, which AESCMACFile must refuse with
    // kErrFile.
    const std::string directory = dir.Path("");
    // The descriptor count is taken once. Every row must leave it unchanged, which shows the file
    // is closed on each error path.
    const size_t descriptorsBefore = OpenDescriptors();
    const struct {
        const char* name;
        const char* path;
        bool key, tag;
        int32_t keyBits;
        uint32_t tagBits;
        int allocations;
        ErrorCode expected;
    } rows[] = {
        {"path null", nullptr, true, true, 100, 200, 0, kErrNullPointer},
        {"tag null", msg.c_str(), true, false, 100, 200, 0, kErrNullPointer},
        {"key null", msg.c_str(), false, true, 100, 200, 0, kErrNullPointer},
        {"tagBits above 128", missing.c_str(), true, true, 100, 129, 0, kErrTagLength},
        {"missing file, even with bad keyBits", missing.c_str(), true, true, 100, 128, 0, kErrFile},
        {"bad keyBits after the file opened", msg.c_str(), true, true, 100, 128, 0, kErrKeySize},
        {"chunk buffer cannot be allocated", msg.c_str(), true, true, 128, 128, 0, kErrMalloc},
        {"a directory cannot be opened", directory.c_str(), true, true, 128, 128, -1, kErrFile},
        {"a file that opens but cannot be read", "/proc/self/mem", true, true, 128, 128, -1,
         kErrFile},
    };
    for (const auto& row : rows) {
        Bytes tag(32, 0xEE);
        // The argument is how many allocations succeed before one fails. With 0 the first fails,
        // and -1 turns failure off, as the rows and the calls below use it.
        EngineAllocFailAfter(row.allocations);
        const ErrorCode rc = AESCMACFile(row.path, row.key ? key.data() : nullptr, row.keyBits,
                                         row.tag ? tag.data() : nullptr, row.tagBits);
        // Failure injection is switched off before any EXPECT, so later rows and tests allocate
        // normally.
        EngineAllocFailAfter(-1);
        EXPECT_EQ(rc, row.expected) << row.name;
        EXPECT_EQ(tag, Bytes(32, 0xEE)) << row.name << ": tag untouched";
        EXPECT_EQ(OpenDescriptors(), descriptorsBefore) << row.name << ": file closed";
    }
}

TEST(CmacOrder, VerifyFileTestsNullsThenItsBufferThenTheMac) {
    ScratchDir dir;
    const Bytes key = Hex(kExamples[0].key);
    WriteWholeFile(dir.Path("msg"), Bytes(100, 7));
    const std::string msg = dir.Path("msg");
    const Bytes tag(16, 0);
    // With everything null and tagBits 0, the null check still wins.
    EXPECT_EQ(AESCMACVerifyFile(nullptr, nullptr, 100, nullptr, 0), kErrNullPointer);
    EXPECT_EQ(AESCMACVerifyFile(msg.c_str(), nullptr, 100, tag.data(), 0), kErrNullPointer);
    EXPECT_EQ(AESCMACVerifyFile(msg.c_str(), key.data(), 100, nullptr, 0), kErrNullPointer);
    // With valid pointers, a 0-bit tag gives kErrMalloc even though keyBits 100 is invalid. The
    // tag buffer is requested before the key size is checked.
    EXPECT_EQ(AESCMACVerifyFile(msg.c_str(), key.data(), 100, tag.data(), 0), kErrMalloc);
    EngineAllocFailAfter(0);
    // When the first allocation fails, even a missing path and a bad key size give kErrMalloc. The
    // tag buffer comes before opening the file.
    EXPECT_EQ(AESCMACVerifyFile("missing", key.data(), 100, tag.data(), 8), kErrMalloc);
    EngineAllocFailAfter(1);  // the tag buffer, but not the chunk buffer
    EXPECT_EQ(AESCMACVerifyFile(msg.c_str(), key.data(), 128, tag.data(), 128), kErrMalloc);
    EngineAllocFailAfter(-1);
    // Both oversized lengths are refused. In 32 bits, 0xFFFFFFFF + 7 wraps to 6, which would round
    // to a 0-byte buffer if it were not rejected first.
    EXPECT_EQ(AESCMACVerifyFile(msg.c_str(), key.data(), 128, tag.data(), 129), kErrTagLength);
    EXPECT_EQ(AESCMACVerifyFile(msg.c_str(), key.data(), 128, tag.data(), 0xFFFFFFFFu),
              kErrTagLength);
    // The missing file is reported before the bad key size, which matches the file form's order.
    EXPECT_EQ(AESCMACVerifyFile(dir.Path("missing").c_str(), key.data(), 100, tag.data(), 128),
              kErrFile);
    EXPECT_EQ(AESCMACVerifyFile(msg.c_str(), key.data(), 100, tag.data(), 128), kErrKeySize);
    // With everything valid, the all-zero tag simply fails to match.
    EXPECT_EQ(AESCMACVerifyFile(msg.c_str(), key.data(), 128, tag.data(), 128), kErrCmacTag);
}

// --- Block steps and the shift routines ---------------------------------------------

TEST(Cmac, BlockRunsRefusePartialBlocksAndFoldWholeOnes) {
    const Bytes key = Hex(kExamples[0].key);
    AESKeySchedule w;
    // The 128-bit key is expanded with Nk = 4 words. AESCMACBlocks takes the same Nk.
    AESKeyExpansion(key.data(), w, 4);
    const Bytes msg = Hex(kExampleText);
    AESBlock state = {};
    // Eight bytes is not a whole block, so the call is refused and the state must stay all zero.
    EXPECT_EQ(AESCMACBlocks(msg.data(), 8, state, w, 4), kErrBlockLength);
    EXPECT_EQ(Block(state), Bytes(16, 0));
    // Zero bytes is a whole number of blocks, zero of them, and leaves the state as it was.
    EXPECT_EQ(AESCMACBlocks(msg.data(), 0, state, w, 4), kErrSuccess);
    EXPECT_EQ(Block(state), Bytes(16, 0));
    // CBC-MAC of whole blocks equals the last block of CBC encryption from a zero IV.
    EXPECT_EQ(AESCMACBlocks(msg.data(), 64, state, w, 4), kErrSuccess);
    const uint8_t zeroIv[16] = {};
    // OracleCrypt encrypts the same 64 bytes in CBC mode from a zero IV. Its last 16 bytes are the
    // chaining value after the final block.
    const Bytes cbc = talvor::test::OracleCrypt(true, 128, kModeCBC, key.data(), zeroIv, msg);
    EXPECT_EQ(Block(state), Bytes(cbc.end() - 16, cbc.end()));
}

TEST(Cmac, BlockShiftRightReduce) {
    AESBlock zero = {};
    // The worked numbers fix the routine's behaviour. An all-zero block gains 0x87 in byte 0,
    // while 0x80 in byte 15 moves to 0x40 with nothing added.
    EXPECT_EQ(BlockShiftRightReduce(zero), kErrSuccess);
    EXPECT_EQ(Block(zero), Hex("87000000000000000000000000000000"));

    AESBlock high = {};
    high[15] = 0x80;
    BlockShiftRightReduce(high);
    EXPECT_EQ(Block(high), Hex("00000000000000000000000000000040"));

    AESBlock value = {0x12, 0x34};
    // A repeat count of 0 leaves the block unchanged. A count of 2 must equal two single calls
    // made on a separate copy.
    EXPECT_EQ(BlockShiftRightReduceRepeat(value, 0), kErrSuccess);
    EXPECT_EQ(Block(value), Hex("12340000000000000000000000000000"));
    AESBlock twice = {0x12, 0x34};
    BlockShiftRightReduce(twice);
    BlockShiftRightReduce(twice);
    EXPECT_EQ(BlockShiftRightReduceRepeat(value, 2), kErrSuccess);
    EXPECT_EQ(Block(value), Block(twice));
}

}  // namespace
