// The block cipher and key expansion: published schedules and vectors, the
// round-step helpers, schedule bounds, in-place blocks, and random keys and
// blocks against OpenSSL.
#include "engine/aes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/tests/aes_oracle.h"

namespace {

using talvor::test::Hex;
using talvor::test::OracleCrypt;

// Any byte still equal to this value after a call was not written by it.
constexpr uint8_t kUnused = 0xa5;  // fills schedule bytes no key length may touch

// FIPS-197 Appendix A: the expanded keys, word by word.
struct ScheduleCase {
    const char* name;
    const char* key;
    // The full expanded key as hex words, 4(Nk + 7) words of 4 bytes each.
    const char* words;
};
// FIPS-197 Appendix A key expansions for 128, 192 and 256-bit keys.
const ScheduleCase kSchedules[] = {
    {"A1_128", "2b7e151628aed2a6abf7158809cf4f3c",
     "2b7e1516 28aed2a6 abf71588 09cf4f3c a0fafe17 88542cb1 23a33939 2a6c7605 f2c295f2 7a96b943 "
     "5935807a 7359f67f 3d80477d 4716fe3e 1e237e44 6d7a883b ef44a541 a8525b7f b671253b db0bad00 "
     "d4d1c6f8 7c839d87 caf2b8bc 11f915bc 6d88a37a 110b3efd dbf98641 ca0093fd 4e54f70e 5f5fc9f3 "
     "84a64fb2 4ea6dc4f ead27321 b58dbad2 312bf560 7f8d292f ac7766f3 19fadc21 28d12941 575c006e "
     "d014f9a8 c9ee2589 e13f0cc8 b6630ca6"},
    {"A2_192", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
     "8e73b0f7 da0e6452 c810f32b 809079e5 62f8ead2 522c6b7b fe0c91f7 2402f5a5 ec12068e 6c827f6b "
     "0e7a95b9 5c56fec2 4db7b4bd 69b54118 85a74796 e92538fd e75fad44 bb095386 485af057 21efb14f "
     "a448f6d9 4d6dce24 aa326360 113b30e6 a25e7ed5 83b1cf9a 27f93943 6a94f767 c0a69407 d19da4e1 "
     "ec1786eb 6fa64971 485f7032 22cb8755 e26d1352 33f0b7b3 40beeb28 2f18a259 6747d26b 458c553e "
     "a7e1466c 9411f1df 821f750a ad07d753 ca400538 8fcc5006 282d166a bc3ce7b5 e98ba06f 448c773c "
     "8ecc7204 01002202"},
    {"A3_256", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "603deb10 15ca71be 2b73aef0 857d7781 1f352c07 3b6108d7 2d9810a3 0914dff4 9ba35411 8e6925af "
     "a51a8b5f 2067fcde a8b09c1a 93d194cd be49846e b75d5b9a d59aecb8 5bf3c917 fee94248 de8ebe96 "
     "b5a9328a 2678a647 98312229 2f6c79b3 812c81ad dadf48ba 24360af2 fab8b464 98c5bfc9 bebd198e "
     "268c3ba7 09e04214 68007bac b2df3316 96e939e4 6c518d80 c814e204 76a9fb8a 5025c02d 59c58239 "
     "de136967 6ccc5a71 fa256395 9674ee15 5886ca5d 2e2f31d7 7e0af1fa 27cf73c3 749c47ab 18501dda "
     "e2757e4f 7401905a cafaaae3 e4d59b34 9adf6ace bd10190d fe4890d1 e6188d0b 046df344 706c631e"},
};

TEST(AESKeyExpansion, MatchesPublishedSchedulesAndLeavesTheRestUntouched) {
    for (const auto& c : kSchedules) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> key = Hex(c.key);
        std::vector<uint8_t> expected = Hex(c.words);
        // A raw byte array the size of the schedule type, so every byte can be pre-filled and
        // inspected afterwards.
        uint8_t w[sizeof(AESKeySchedule)];
        std::memset(w, kUnused, sizeof w);
        // Nk is the key length in 32-bit words: 16 bytes gives 4, 24 gives 6, 32 gives 8.
        ASSERT_EQ(AESKeyExpansion(key.data(), w, static_cast<uint32_t>(key.size() / 4)), 0);
        // 176, 208 or 240 bytes written; the schedule past them left as it was.
        ASSERT_EQ(expected.size(), 4 * (key.size() / 4 + 7) * 4);
        EXPECT_EQ(std::vector<uint8_t>(w, w + expected.size()), expected);
        // Any byte past the needed words must still be 0xa5, which catches expansion writing
        // beyond its own key length.
        for (size_t i = expected.size(); i < sizeof w; ++i) EXPECT_EQ(w[i], kUnused) << i;
    }
}

// FIPS-197 Appendix C: plaintext 00112233...ff under the keys 000102...
struct CipherCase {
    const char* name;
    uint32_t Nk;
    const char* ciphertext;
};
// FIPS-197 Appendix C ciphertexts for one plaintext under keys of 4, 6 and 8 words.
const CipherCase kExamples[] = {
    {"C1_128", 4, "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"C2_192", 6, "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"C3_256", 8, "8ea2b7ca516745bfeafc49904b496089"},
};

TEST(AESCipher, ReproducesPublishedExamplesBothWaysAndInPlace) {
    const std::vector<uint8_t> plain = Hex("00112233445566778899aabbccddeeff");
    for (const auto& c : kExamples) {
        SCOPED_TRACE(c.name);
        uint8_t key[32];
        // Key bytes count up from zero: Nk = 4 gives 00 01 ... 0f, and Nk = 8 gives 00 ... 1f.
        for (uint32_t i = 0; i < 4 * c.Nk; ++i) key[i] = static_cast<uint8_t>(i);
        AESKeySchedule w;
        ASSERT_EQ(AESKeyExpansion(key, w, c.Nk), 0);
        const std::vector<uint8_t> cipher = Hex(c.ciphertext);
        const int32_t Nk = static_cast<int32_t>(c.Nk);

        // A 17th byte is kept as a sentinel, to show the cipher writes exactly 16 bytes.
        uint8_t out[17];
        out[16] = kUnused;
        ASSERT_EQ(AESCipher(plain.data(), out, w, Nk), 0);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 16), cipher);
        EXPECT_EQ(out[16], kUnused);
        ASSERT_EQ(AESInvCipher(cipher.data(), out, w, Nk), 0);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 16), plain);

        // In-place runs pass the same block as input and output, in both directions.
        uint8_t block[16];
        std::memcpy(block, plain.data(), 16);
        ASSERT_EQ(AESCipher(block, block, w, Nk), 0);
        EXPECT_EQ(std::vector<uint8_t>(block, block + 16), cipher);
        ASSERT_EQ(AESInvCipher(block, block, w, Nk), 0);
        EXPECT_EQ(std::vector<uint8_t>(block, block + 16), plain);
    }
}

TEST(AESRcon, GivesPowersOfXInTheFirstByteOnly) {
    // Powers of x in GF(2^8). The ninth is 0x1b because 0x80 doubled is 0x100, which reduced by
    // 0x11b leaves 0x1b.
    const uint8_t expected[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};
    for (int32_t i = 1; i <= 10; ++i) {
        // The word is pre-set to 0xff bytes to show that AESRcon overwrites all four bytes, not
        // just the first.
        uint8_t word[4] = {0xff, 0xff, 0xff, 0xff};
        EXPECT_EQ(AESRcon(i, word), expected[i - 1]) << i;
        EXPECT_EQ(word[0], expected[i - 1]);
        EXPECT_EQ(word[1] | word[2] | word[3], 0);
    }
}

TEST(GF256Arithmetic, XtimeXtimePowerAndMultiply) {
    EXPECT_EQ(AESXtime(0x57), 0xae);  // FIPS-197 4.2.1
    // The high bit is set, so the shift overflows and 0x1b is XORed in: 0x80 becomes 0x00 ^ 0x1b.
    EXPECT_EQ(AESXtime(0x80), 0x1b);
    EXPECT_EQ(GF256Multiply(0x57, 0x83), 0xc1);  // FIPS-197 4.2
    EXPECT_EQ(GF256Multiply(0x57, 0x13), 0xfe);  // FIPS-197 4.2.1
    // Checks every byte value. AESXtimePower is pinned only at the arguments 0, 1 and 3, and
    // commutativity on every seventh b.
    for (int a = 0; a < 256; ++a) {
        const auto x = static_cast<uint8_t>(a);
        EXPECT_EQ(AESXtimePower(x, 0), 1);
        EXPECT_EQ(AESXtimePower(x, 1), x);
        EXPECT_EQ(AESXtimePower(x, 3), AESXtime(AESXtime(x)));
        EXPECT_EQ(GF256Multiply(x, 0), 0);
        EXPECT_EQ(GF256Multiply(0, x), 0);
        EXPECT_EQ(GF256Multiply(x, 2), AESXtime(x));
        for (int b = 0; b < 256; b += 7)
            EXPECT_EQ(GF256Multiply(x, static_cast<uint8_t>(b)),
                      GF256Multiply(static_cast<uint8_t>(b), x));
    }
}

// Known S-box entries, the inverse S-box undoing the S-box for all 256 bytes, and each
// multiplication table matched to GF256Multiply.
TEST(AESTables, AreTheSBoxesAndFieldProducts) {
    EXPECT_EQ(AESSBox[0x00], 0x63);
    EXPECT_EQ(AESSBox[0x53], 0xed);  // FIPS-197 5.1.1
    EXPECT_EQ(AESInvSBox[0x00], 0x52);
    EXPECT_EQ(AESInvSBox[0x03], 0xd5);
    for (int b = 0; b < 256; ++b) {
        const auto x = static_cast<uint8_t>(b);
        EXPECT_EQ(AESInvSBox[AESSBox[x]], x);
        EXPECT_EQ(AESMul2[x], GF256Multiply(x, 0x02));
        EXPECT_EQ(AESMul3[x], GF256Multiply(x, 0x03));
        EXPECT_EQ(AESMul9[x], GF256Multiply(x, 0x09));
        EXPECT_EQ(AESMul11[x], GF256Multiply(x, 0x0b));
        EXPECT_EQ(AESMul13[x], GF256Multiply(x, 0x0d));
        EXPECT_EQ(AESMul14[x], GF256Multiply(x, 0x0e));
    }
}

// Differential: random keys and blocks against OpenSSL's single-block ECB.
TEST(AESCipher, AgreesWithOpenSslOnRandomKeysAndBlocks) {
    // The fixed seed makes every one of the 3 · 200 cases reproduce.
    std::mt19937 rng(1970);
    for (int32_t Nk : {4, 6, 8}) {
        for (int round = 0; round < 200; ++round) {
            SCOPED_TRACE(testing::Message() << "Nk " << Nk << " round " << round);
            // All 32 key bytes are drawn, but only the first 4·Nk are used by the expansion and by
            // the matching OpenSSL cipher.
            uint8_t key[32], block[16];
            for (auto& b : key) b = static_cast<uint8_t>(rng());
            for (auto& b : block) b = static_cast<uint8_t>(rng());
            AESKeySchedule w;
            ASSERT_EQ(AESKeyExpansion(key, w, static_cast<uint32_t>(Nk)), 0);

            const std::vector<uint8_t> expected =
                OracleCrypt(true, 32 * Nk, kModeECB, key, nullptr, {block, block + 16});
            ASSERT_EQ(expected.size(), 16u);

            uint8_t out[16], back[16];
            ASSERT_EQ(AESCipher(block, out, w, Nk), 0);
            EXPECT_EQ(std::memcmp(out, expected.data(), 16), 0);
            ASSERT_EQ(AESInvCipher(out, back, w, Nk), 0);
            EXPECT_EQ(std::memcmp(back, block, 16), 0);
        }
    }
}

// The public round steps, one FIPS-197 Appendix B round (first round of the
// cipher example), each checked on its own and undone by its inverse.
TEST(AESRoundSteps, FirstRoundOfTheWorkedExampleAndTheirInverses) {
    // The FIPS-197 Appendix B input block and cipher key.
    const std::vector<uint8_t> input = Hex("3243f6a8885a308d313198a2e0370734");
    const std::vector<uint8_t> key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
    AESKeySchedule w;
    AESKeyExpansion(key.data(), w, 4);
    // Turns a published hex block into state order, so each step's result is compared in the
    // layout the round steps use.
    auto stateOf = [](const char* hexBlock) {
        std::vector<uint8_t> s(16);
        AESBytesToState(Hex(hexBlock).data(), s.data());
        return s;
    };
    uint8_t s[16];
    AESBytesToState(input.data(), s);
    // The state is row-major over column-major input: s[4r + c] = input[r + 4c]. So s[1] is
    // input[4] and s[4] is input[1].
    EXPECT_EQ(s[1], input[4]);  // row 0, column 1
    EXPECT_EQ(s[4], input[1]);  // row 1, column 0
    EXPECT_EQ(AESAddRoundKey(s, w, 0), 0);
    EXPECT_EQ(std::vector<uint8_t>(s, s + 16), stateOf("193de3bea0f4e22b9ac68d2ae9f84808"));

    AESSubBytes(s);
    EXPECT_EQ(std::vector<uint8_t>(s, s + 16), stateOf("d42711aee0bf98f1b8b45de51e415230"));
    AESShiftRows(s);
    EXPECT_EQ(std::vector<uint8_t>(s, s + 16), stateOf("d4bf5d30e0b452aeb84111f11e2798e5"));
    AESMixColumns(s);
    EXPECT_EQ(std::vector<uint8_t>(s, s + 16), stateOf("046681e5e0cb199a48f8d37a2806264c"));
    // The last argument is 0 for the initial key and 4 for round 1, the first word of each round
    // key.
    AESAddRoundKey(s, w, 4);
    EXPECT_EQ(std::vector<uint8_t>(s, s + 16), stateOf("a49c7ff2689f352b6b5bea43026a5049"));

    // Adding the same round key again cancels it, since XOR is its own inverse. InvMixColumns then
    // returns the state that existed after ShiftRows.
    AESAddRoundKey(s, w, 4);
    AESInvMixColumns(s);
    EXPECT_EQ(std::vector<uint8_t>(s, s + 16), stateOf("d4bf5d30e0b452aeb84111f11e2798e5"));
    // Undoing the forward steps in reverse order yields the state after the initial AddRoundKey.
    AESInvShiftRows(s);
    AESInvSubBytes(s);
    EXPECT_EQ(std::vector<uint8_t>(s, s + 16), stateOf("193de3bea0f4e22b9ac68d2ae9f84808"));

    uint8_t out[16];
    // AESStateToBytes inverts AESBytesToState, giving back the published byte order.
    AESStateToBytes(stateOf("193de3bea0f4e22b9ac68d2ae9f84808").data(), out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 16), Hex("193de3bea0f4e22b9ac68d2ae9f84808"));

    // Word 3 of the 128-bit key. RotWord moves the first byte to the end, and SubWord then applies
    // the S-box to each byte.
    uint8_t word[4] = {0x09, 0xcf, 0x4f, 0x3c};  // FIPS-197 A.1, i = 4
    AESRotWord(word);
    EXPECT_EQ(std::vector<uint8_t>(word, word + 4), Hex("cf4f3c09"));
    AESSubWord(word);
    EXPECT_EQ(std::vector<uint8_t>(word, word + 4), Hex("8a84eb01"));
}

}  // namespace
