// The block modes: published examples in one run and block by block, the
// chain after a run, the failure codes, aliasing, counter and padding edges,
// and random runs against OpenSSL.
#include "engine/modes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/tests/aes_oracle.h"

namespace {

using talvor::test::Hex;
using talvor::test::OracleCrypt;
using talvor::test::RandomVector;

// Checks the engine's AES block modes (ECB, CBC, OFB, CTR) through their whole-run functions
// (AESEncryptBlocks, AESDecryptBlocks) and their one-block functions (AESEncryptBlockMode,
// AESDecryptBlockMode, AESEncryptBlockCBC). The runs are checked against published four-block
// examples, against the error codes for bad lengths and modes, with aliased buffers, and against
// OpenSSL as an oracle. Each call takes an expanded key schedule from Keyed and a 16-byte chain
// buffer that the call updates in place. Passing that chain buffer to the next call continues the
// same stream. The counter increment, PKCS#7 padding of one block, and XorBlock are also tested on
// their own.
std::vector<uint8_t> Bytes(const uint8_t* p, size_t n) {
    return std::vector<uint8_t>(p, p + n);
}

// SP 800-38A Appendix F: the four-block examples.
const char* const kPlain =
    "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51 "
    "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710";
// The three key sizes are 16, 24 and 32 bytes (32, 48 and 64 hex digits), so Keyed derives Nk 4, 6
// and 8 from them.
const char* const kKey128 = "2b7e151628aed2a6abf7158809cf4f3c";
const char* const kKey192 = "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b";
const char* const kKey256 = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
// The chain start for the ECB, CBC and OFB rows; the CTR rows use kCounter as their first counter
// block instead.
const char* const kIv = "000102030405060708090a0b0c0d0e0f";
const char* const kCounter = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";

// One published example: the mode, key, starting chain and expected ciphertext of kPlain, all as
// hex text read with Hex.
struct ModeCase {
    const char* name;
    AESMode mode;
    const char* key;
    const char* iv;
    const char* cipher;
};
// Twelve rows, one for each mode and key size. The ECB rows still carry kIv, which the tests pass
// as the chain.
const ModeCase kExamples[] = {
    {"F1_ECB_AES128", kModeECB, kKey128, kIv,
     "3ad77bb40d7a3660a89ecaf32466ef97 f5d3d58503b9699de785895a96fdbaaf "
     "43b1cd7f598ece23881b00e3ed030688 7b0c785e27e8ad3f8223207104725dd4"},
    {"F1_ECB_AES192", kModeECB, kKey192, kIv,
     "bd334f1d6e45f25ff712a214571fa5cc 974104846d0ad3ad7734ecb3ecee4eef "
     "ef7afd2270e2e60adce0ba2face6444e 9a4b41ba738d6c72fb16691603c18e0e"},
    {"F1_ECB_AES256", kModeECB, kKey256, kIv,
     "f3eed1bdb5d2a03c064b5a7e3db181f8 591ccb10d410ed26dc5ba74a31362870 "
     "b6ed21b99ca6f4f9f153e7b1beafed1d 23304b7a39f9f3ff067d8d8f9e24ecc7"},
    {"F2_CBC_AES128", kModeCBC, kKey128, kIv,
     "7649abac8119b246cee98e9b12e9197d 5086cb9b507219ee95db113a917678b2 "
     "73bed6b8e3c1743b7116e69e22229516 3ff1caa1681fac09120eca307586e1a7"},
    {"F2_CBC_AES192", kModeCBC, kKey192, kIv,
     "4f021db243bc633d7178183a9fa071e8 b4d9ada9ad7dedf4e5e738763f69145a "
     "571b242012fb7ae07fa9baac3df102e0 08b0e27988598881d920a9e64f5615cd"},
    {"F2_CBC_AES256", kModeCBC, kKey256, kIv,
     "f58c4c04d6e5f1ba779eabfb5f7bfbd6 9cfc4e967edb808d679f777bc6702c7d "
     "39f23369a9d9bacfa530e26304231461 b2eb05e2c39be9fcda6c19078c6a9d1b"},
    {"F4_OFB_AES128", kModeOFB, kKey128, kIv,
     "3b3fd92eb72dad20333449f8e83cfb4a 7789508d16918f03f53c52dac54ed825 "
     "9740051e9c5fecf64344f7a82260edcc 304c6528f659c77866a510d9c1d6ae5e"},
    {"F4_OFB_AES192", kModeOFB, kKey192, kIv,
     "cdc80d6fddf18cab34c25909c99a4174 fcc28b8d4c63837c09e81700c1100401 "
     "8d9a9aeac0f6596f559c6d4daf59a5f2 6d9f200857ca6c3e9cac524bd9acc92a"},
    {"F4_OFB_AES256", kModeOFB, kKey256, kIv,
     "dc7e84bfda79164b7ecd8486985d3860 4febdc6740d20b3ac88f6ad82a4fb08d "
     "71ab47a086e86eedf39d1c5bba97c408 0126141d67f37be8538f5a8be740e484"},
    {"F5_CTR_AES128", kModeCTR, kKey128, kCounter,
     "874d6191b620e3261bef6864990db6ce 9806f66b7970fdff8617187bb9fffdff "
     "5ae4df3edbd5d35e5b4f09020db03eab 1e031dda2fbe03d1792170a0f3009cee"},
    {"F5_CTR_AES192", kModeCTR, kKey192, kCounter,
     "1abc932417521ca24f2b0459fe7e6e0b 090339ec0aa6faefd5ccc2c6f4ce8e94 "
     "1e36b26bd1ebc670d1bd1d665620abf7 4f78a7f6d29809585a97daec58c6b050"},
    {"F5_CTR_AES256", kModeCTR, kKey256, kCounter,
     "601ec313775789a5b7a7f504bbf3d228 f443e3ca4d62b59aca84e990cacaf5c5 "
     "2b0930daa23de94ce87017ba2d84988d dfc9c58db67aada613c2dd08457941a6"},
};

// The key schedule and word count for one key. Nk is the key length in 4-byte words (16 bytes give
// 4), and it is passed on both to the expansion and to every mode call.
struct Keyed {
    AESKeySchedule w;
    int32_t Nk;
    explicit Keyed(const std::vector<uint8_t>& key) : Nk(static_cast<int32_t>(key.size() / 4)) {
        AESKeyExpansion(key.data(), w, static_cast<uint32_t>(Nk));
    }
};

// The chain a correct run leaves: the last ciphertext block (CBC), the last
// keystream block (OFB), the counter advanced by the blocks (CTR).
std::vector<uint8_t> ChainAfter(const ModeCase& c, const std::vector<uint8_t>& plain,
                                const std::vector<uint8_t>& cipher) {
    // ECB falls through every branch and returns the IV unchanged, which is why the callers skip
    // the chain check for ECB.
    std::vector<uint8_t> chain = Hex(c.iv);
    // This is the offset of the final block; cipher must hold at least one block, or the unsigned
    // subtraction wraps.
    const size_t last = cipher.size() - 16;
    if (c.mode == kModeCBC)
        chain.assign(cipher.begin() + last, cipher.end());
    // In OFB the ciphertext is the plaintext XOR the keystream, so XORing the two last blocks
    // recovers the last keystream block, which is the chain OFB leaves.
    if (c.mode == kModeOFB)
        for (size_t i = 0; i < 16; ++i) chain[i] = cipher[last + i] ^ plain[last + i];
    // Four blocks advance the counter four times: the low bytes fe ff go to ff 00, ff 01, ff 02
    // and then ff 03, so the first step carries into the second-to-last byte.
    if (c.mode == kModeCTR)
        chain = Hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdff03");  // +4, with a carry
    return chain;
}

TEST(AESBlocks, PublishedExamplesInOneRunBothWays) {
    const std::vector<uint8_t> plain = Hex(kPlain);
    for (const auto& c : kExamples) {
        SCOPED_TRACE(c.name);
        Keyed k(Hex(c.key));
        const std::vector<uint8_t> cipher = Hex(c.cipher);
        const std::vector<uint8_t> chainAfter = ChainAfter(c, plain, cipher);
        // The byte past the 64 output bytes holds 0x5a, so a write beyond the run shows up as a
        // changed canary.
        std::vector<uint8_t> out(plain.size() + 1, 0x5a);  // one canary byte

        // The chain is reset before each direction, because the encrypt call leaves it advanced.
        // Both directions must end on the same chain.
        std::vector<uint8_t> chain = Hex(c.iv);
        ASSERT_EQ(AESEncryptBlocks(plain.data(), 64, out.data(), k.w, k.Nk, chain.data(), c.mode),
                  0);
        EXPECT_EQ(Bytes(out.data(), 64), cipher);
        EXPECT_EQ(out[64], 0x5a);
        if (c.mode != kModeECB) {
            EXPECT_EQ(chain, chainAfter);
        }

        chain = Hex(c.iv);
        ASSERT_EQ(AESDecryptBlocks(cipher.data(), 64, out.data(), k.w, k.Nk, chain.data(), c.mode),
                  0);
        EXPECT_EQ(Bytes(out.data(), 64), plain);
        EXPECT_EQ(out[64], 0x5a);
        if (c.mode != kModeECB) {
            EXPECT_EQ(chain, chainAfter);
        }
    }
}

TEST(AESBlocks, PublishedExamplesBlockByBlockWithOneChain) {
    const std::vector<uint8_t> plain = Hex(kPlain);
    for (const auto& c : kExamples) {
        SCOPED_TRACE(c.name);
        Keyed k(Hex(c.key));
        const std::vector<uint8_t> cipher = Hex(c.cipher);
        // Three separate chains, one for block encryption, one for block decryption, and one for
        // one-block runs. Each carries over from block b to block b+1, so every block after the
        // first only matches if the previous call left its chain correct.
        std::vector<uint8_t> encChain = Hex(c.iv), decChain = Hex(c.iv);
        std::vector<uint8_t> runChain = Hex(c.iv);
        for (size_t b = 0; b < 4; ++b) {
            SCOPED_TRACE(b);
            // Each block is copied into a local buffer, because a one-block call may write into
            // its input (CBC does, as EncryptionLeavesInputXorChainInTheInputBlock shows), and
            // plain and cipher must stay intact for later checks.
            uint8_t in[16], out[16];
            std::memcpy(in, &plain[16 * b], 16);
            ASSERT_EQ(AESEncryptBlockMode(in, out, k.w, k.Nk, encChain.data(), c.mode), 0);
            EXPECT_EQ(Bytes(out, 16), Bytes(&cipher[16 * b], 16));

            std::memcpy(in, &cipher[16 * b], 16);
            ASSERT_EQ(AESDecryptBlockMode(in, out, k.w, k.Nk, decChain.data(), c.mode), 0);
            EXPECT_EQ(Bytes(out, 16), Bytes(&plain[16 * b], 16));

            // A run of one block continues the same stream.
            ASSERT_EQ(AESEncryptBlocks(&plain[16 * b], 16, out, k.w, k.Nk, runChain.data(), c.mode),
                      0);
            EXPECT_EQ(Bytes(out, 16), Bytes(&cipher[16 * b], 16));
        }
    }
}

const AESMode kModes[] = {kModeECB, kModeCBC, kModeOFB, kModeCTR};

// Every length that is not a multiple of 16 must return kErrBlockLength from both directions. The
// 48-byte buffers cover the largest length tried (47), and the output and chain must come back
// unchanged.
TEST(AESBlocks, LengthNotWholeBlocksIsRefusedBeforeAnythingIsTouched) {
    Keyed k(Hex(kKey128));
    const std::vector<uint8_t> in(48, 0x11);
    for (AESMode mode : kModes) {
        for (uint32_t len : {1u, 8u, 15u, 17u, 47u}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " len " << len);
            std::vector<uint8_t> out(48, 0x5a), chain = Hex(kIv);
            EXPECT_EQ(AESEncryptBlocks(in.data(), len, out.data(), k.w, k.Nk, chain.data(), mode),
                      kErrBlockLength);
            EXPECT_EQ(AESDecryptBlocks(in.data(), len, out.data(), k.w, k.Nk, chain.data(), mode),
                      kErrBlockLength);
            EXPECT_EQ(out, std::vector<uint8_t>(48, 0x5a));
            EXPECT_EQ(chain, Hex(kIv));
        }
    }
}

// -1, 4 and 1000 lie outside the four modes. With 32 bytes the runs fail with kErrMode and write
// nothing. With length 0 no block is processed, so the mode is never examined and the runs return
// 0.
TEST(AESBlocks, UnknownModeIsRefusedAtTheFirstBlockButNotForAnEmptyRun) {
    Keyed k(Hex(kKey128));
    const std::vector<uint8_t> in(32, 0x11);
    for (AESMode mode : {-1, 4, 1000}) {
        SCOPED_TRACE(mode);
        std::vector<uint8_t> out(32, 0x5a), chain = Hex(kIv);
        EXPECT_EQ(AESEncryptBlocks(in.data(), 32, out.data(), k.w, k.Nk, chain.data(), mode),
                  kErrMode);
        EXPECT_EQ(AESDecryptBlocks(in.data(), 32, out.data(), k.w, k.Nk, chain.data(), mode),
                  kErrMode);
        EXPECT_EQ(out, std::vector<uint8_t>(32, 0x5a));
        EXPECT_EQ(chain, Hex(kIv));
        EXPECT_EQ(AESEncryptBlocks(in.data(), 0, out.data(), k.w, k.Nk, chain.data(), mode), 0);
        EXPECT_EQ(AESDecryptBlocks(in.data(), 0, out.data(), k.w, k.Nk, chain.data(), mode), 0);

        // The remaining bytes of block are zero. single starts all zero, so any write by a failing
        // one-block call would show in the check below.
        uint8_t block[16] = {1, 2, 3};
        uint8_t single[16] = {};
        EXPECT_EQ(AESEncryptBlockMode(block, single, k.w, k.Nk, chain.data(), mode), kErrMode);
        EXPECT_EQ(AESDecryptBlockMode(block, single, k.w, k.Nk, chain.data(), mode), kErrMode);
        EXPECT_EQ(Bytes(single, 16), std::vector<uint8_t>(16, 0));
        EXPECT_EQ(chain, Hex(kIv));
    }
}

// The first run uses separate buffers and checks that the input is not modified. The next two pass
// the same buffer as input and output, and must still produce the published ciphertext and then
// recover the plaintext.
TEST(AESBlocks, RunsLeaveTheInputAloneAndWorkInPlace) {
    const std::vector<uint8_t> plain = Hex(kPlain);
    for (const auto& c : kExamples) {
        SCOPED_TRACE(c.name);
        Keyed k(Hex(c.key));
        const std::vector<uint8_t> cipher = Hex(c.cipher);

        std::vector<uint8_t> in = plain, out(64), chain = Hex(c.iv);
        ASSERT_EQ(AESEncryptBlocks(in.data(), 64, out.data(), k.w, k.Nk, chain.data(), c.mode), 0);
        EXPECT_EQ(in, plain);

        std::vector<uint8_t> buffer = plain;
        chain = Hex(c.iv);
        ASSERT_EQ(
            AESEncryptBlocks(buffer.data(), 64, buffer.data(), k.w, k.Nk, chain.data(), c.mode), 0);
        EXPECT_EQ(buffer, cipher);
        chain = Hex(c.iv);
        ASSERT_EQ(
            AESDecryptBlocks(buffer.data(), 64, buffer.data(), k.w, k.Nk, chain.data(), c.mode), 0);
        EXPECT_EQ(buffer, plain);
    }
}

// A CBC block XORs the chain into the input block in place and then ciphers it. As a result, in
// holds plain XOR IV afterwards, and the chain becomes the ciphertext that the next block is XORed
// with.
TEST(AESBlockCBC, EncryptionLeavesInputXorChainInTheInputBlock) {
    Keyed k(Hex(kKey128));
    const std::vector<uint8_t> plain = Hex(kPlain), iv = Hex(kIv);
    uint8_t in[16], out[16], chain[16];
    std::memcpy(in, plain.data(), 16);
    std::memcpy(chain, iv.data(), 16);
    ASSERT_EQ(AESEncryptBlockCBC(in, out, k.w, k.Nk, chain), 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(in[i], plain[i] ^ iv[i]) << i;
    EXPECT_EQ(Bytes(chain, 16), Bytes(out, 16));
    EXPECT_EQ(Bytes(out, 16), Hex("7649abac8119b246cee98e9b12e9197d"));
}

// The counter is one 128-bit big-endian number: the last byte is the lowest. For example, 05ff
// becomes 0600 as the carry moves left, and all ones wraps to all zeros.
TEST(AESIncrementCounter, CarriesAndWraps) {
    struct {
        const char* before;
        const char* after;
    } const cases[] = {
        {"00000000000000000000000000000000", "00000000000000000000000000000001"},
        {"000000000000000000000000000005ff", "00000000000000000000000000000600"},
        {"0000000000000000000000000005ffff", "00000000000000000000000000060000"},
        {"00ffffffffffffffffffffffffffffff", "01000000000000000000000000000000"},
        {"ffffffffffffffffffffffffffffffff", "00000000000000000000000000000000"},
        {"f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff", "f0f1f2f3f4f5f6f7f8f9fafbfcfdff00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        std::vector<uint8_t> counter = Hex(c.before);
        counter.push_back(0x5a);  // canary: only the 16 bytes are touched
        EXPECT_EQ(AESIncrementCounter(counter.data()), 0);
        std::vector<uint8_t> expected = Hex(c.after);
        expected.push_back(0x5a);
        EXPECT_EQ(counter, expected);
    }
}

// The plaintext is all zeros, so each output block is the keystream itself: first the cipher of
// the all-ones counter, then, after the wrap, the cipher of zero. Two increments leave the counter
// at 1.
TEST(AESBlockCTR, CounterWrapsModulo2To128InsideARun) {
    Keyed k(Hex(kKey128));
    const std::vector<uint8_t> allOnes(16, 0xff), zero(16, 0);
    std::vector<uint8_t> counter = allOnes;
    uint8_t out[32];
    const uint8_t in[32] = {};
    ASSERT_EQ(AESEncryptBlocks(in, 32, out, k.w, k.Nk, counter.data(), kModeCTR), 0);
    uint8_t expected[16];
    AESCipher(allOnes.data(), expected, k.w, k.Nk);
    EXPECT_EQ(Bytes(out, 16), Bytes(expected, 16));
    AESCipher(zero.data(), expected, k.w, k.Nk);
    EXPECT_EQ(Bytes(out + 16, 16), Bytes(expected, 16));
    EXPECT_EQ(counter, Hex("00000000000000000000000000000001"));
}

// n is the number of data bytes already in the block. Bytes n..15 are set to 16-n, and any n of 16
// or more leaves the block alone. For example, n=5 gives eleven bytes of 0x0b. The 17th byte is a
// canary.
TEST(PKCS7PadBlock, FillsTheTailWithItsLengthAndIgnoresFullBlocks) {
    for (uint32_t n = 0; n <= 20; ++n) {
        SCOPED_TRACE(n);
        uint8_t block[17];
        std::memset(block, 0xee, sizeof block);
        EXPECT_EQ(PKCS7PadBlock(block, n), 0);
        for (uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(block[i], i < n ? 0xee : static_cast<uint8_t>(16 - n)) << i;
        EXPECT_EQ(block[16], 0xee);
    }
    uint8_t block[16];
    std::memset(block, 0xee, sizeof block);
    // The largest uint32_t counts as a full block, so no padding byte is written.
    EXPECT_EQ(PKCS7PadBlock(block, 0xffffffffu), 0);
    EXPECT_EQ(Bytes(block, 16), std::vector<uint8_t>(16, 0xee));
    PKCS7PadBlock(block, 5);
    EXPECT_EQ(Bytes(block + 5, 11), std::vector<uint8_t>(11, 0x0b));
}

// The output may be either input: each byte of a and b is XORed and the result must match even
// when it overwrites a or b.
TEST(XorBlock, WritesIntoEitherOperand) {
    const std::vector<uint8_t> a0 = Hex(kKey128), b0 = Hex(kIv);
    std::vector<uint8_t> expected(16);
    for (int i = 0; i < 16; ++i) expected[i] = a0[i] ^ b0[i];
    std::vector<uint8_t> a = a0, b = b0, out(16);
    EXPECT_EQ(XorBlock(a.data(), b.data(), out.data()), 0);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(XorBlock(a.data(), b.data(), a.data()), 0);
    EXPECT_EQ(a, expected);
    a = a0;
    EXPECT_EQ(XorBlock(a.data(), b.data(), b.data()), 0);
    EXPECT_EQ(b, expected);
}

// Differential: random keys, IVs and lengths against OpenSSL's EVP for every
// mode and key length, in one run and split into two runs that share a chain.
TEST(AESBlocks, AgreeWithOpenSslOnRandomKeysIvsAndLengths) {
    // A fixed seed makes every round reproducible, so a failing case can be rerun exactly.
    std::mt19937 rng(20240601);
    for (int round = 0; round < 40; ++round) {
        for (AESMode mode : kModes) {
            for (int32_t Nk : {4, 6, 8}) {
                const std::vector<uint8_t> key = RandomVector(rng, 4 * static_cast<size_t>(Nk));
                std::vector<uint8_t> iv = RandomVector(rng, 16);
                // In every fourth round the low 8 bytes of the IV are all 0xff, so the first CTR
                // increment carries out of the low 64 bits into the upper half.
                if (round % 4 == 0)
                    std::fill(iv.begin() + 8, iv.end(), 0xff);  // counter carries
                // The run length is 0 to 32 blocks; zero-length runs are included.
                const size_t blocks = rng() % 33;
                const std::vector<uint8_t> plain = RandomVector(rng, 16 * blocks);
                // The split point falls on a block boundary anywhere from 0 to all blocks. With
                // zero blocks no number is drawn and the split is 0.
                const size_t split = 16 * (blocks == 0 ? 0 : rng() % (blocks + 1));
                SCOPED_TRACE(testing::Message() << "round " << round << " mode " << mode << " Nk "
                                                << Nk << " blocks " << blocks);
                Keyed k(key);
                // The key length in bits is 32 times Nk (4 words give 128).
                const std::vector<uint8_t> expected =
                    OracleCrypt(true, 32 * Nk, mode, key.data(), iv.data(), plain);

                // The output has 16 spare bytes beyond the plaintext; only the first plain.size()
                // bytes are compared.
                std::vector<uint8_t> out(plain.size() + 16), chain = iv;
                ASSERT_EQ(AESEncryptBlocks(plain.data(), static_cast<uint32_t>(split), out.data(),
                                           k.w, k.Nk, chain.data(), mode),
                          0);
                // The second run starts from the chain the first one left, so two runs must equal
                // OpenSSL's single run.
                ASSERT_EQ(AESEncryptBlocks(plain.data() + split,
                                           static_cast<uint32_t>(plain.size() - split),
                                           out.data() + split, k.w, k.Nk, chain.data(), mode),
                          0);
                EXPECT_EQ(Bytes(out.data(), plain.size()), expected);

                chain = iv;
                // Decryption is done in one run from a fresh IV, whatever split was used for
                // encryption.
                ASSERT_EQ(AESDecryptBlocks(expected.data(), static_cast<uint32_t>(expected.size()),
                                           out.data(), k.w, k.Nk, chain.data(), mode),
                          0);
                EXPECT_EQ(Bytes(out.data(), plain.size()), plain);
                // This also checks that the oracle's own decryption round-trips, so a disagreement
                // can be placed on the engine or on the oracle.
                EXPECT_EQ(OracleCrypt(false, 32 * Nk, mode, key.data(), iv.data(), expected),
                          plain);
            }
        }
    }
}

}  // namespace
