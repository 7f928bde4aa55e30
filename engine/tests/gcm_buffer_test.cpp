// AES-GCM of strings and buffers: published cases, the Wycheproof file,
// OpenSSL on random inputs, the order of the checks, tag lengths and tampering,
// string/buffer/random-IV agreement, and the mends (64-bit lengths, short
// stored-IV input, IVs that end inside a byte).
#include "engine/gcm_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "engine/tests/gcm_test_support.h"
#include "engine/tests/seams/failure_seams.h"

namespace {

using talvor::test::BitsOf;
using talvor::test::Bytes;
using talvor::test::BytesOf;
using talvor::test::Hex;
using talvor::test::KeyBits;
using talvor::test::OpenSslSeal;
using talvor::test::OpenSslSealRaw;
using talvor::test::Ptr;
using talvor::test::PublishedCases;
using talvor::test::RandomVector;
using talvor::test::Sealed;

// Filled in past every output, so any write beyond the expected length shows up as a changed
// canary.
constexpr uint8_t kCanary = 0xC5;

struct Encrypted {
    ErrorCode status;
    // Only the bytes the call was asked to write; the canary has been removed.
    Bytes ciphertext;
    Bytes tag;
};

// AESGCMEncryptBuffer into an output with a canary behind it.
Encrypted EncryptBuffer(const Bytes& key, const Bytes& iv, const Bytes& aad, const Bytes& plain,
                        uint32_t tagBits = 128, uint32_t ivBits = 0) {
    // out has one canary byte past the data, and tag has 17 bytes, so there is room for the canary
    // behind a full 16-byte tag.
    Bytes out(plain.size() + 1, kCanary), tag(17, kCanary);
    ErrorCode status = AESGCMEncryptBuffer(
        Ptr(plain), static_cast<uint32_t>(plain.size()), Ptr(aad), BitsOf(aad), out.data(),
        Ptr(key), KeyBits(key), Ptr(iv), ivBits != 0 ? ivBits : BitsOf(iv), tag.data(), tagBits);
    EXPECT_EQ(out.back(), kCanary);
    // The first byte past the written tag must still be the canary. For example, 96 tag bits write
    // 12 bytes, so tag[12] must be unchanged.
    EXPECT_EQ(tag[tagBits / 8], kCanary);
    out.pop_back();
    // Keeps only the written tag bytes, which drops the canary and the unused bytes.
    tag.resize(tagBits / 8);
    return {status, out, tag};
}

struct Decrypted {
    ErrorCode status;
    Bytes plaintext;
};

Decrypted DecryptBuffer(const Bytes& key, const Bytes& iv, const Bytes& aad, const Bytes& cipher,
                        const Bytes& tag, uint32_t tagBits = 128) {
    // One canary byte past where the plaintext should end.
    Bytes out(cipher.size() + 1, kCanary);
    ErrorCode status = AESGCMDecryptBuffer(Ptr(cipher), static_cast<uint32_t>(cipher.size()),
                                           Ptr(aad), BitsOf(aad), out.data(), Ptr(key),
                                           KeyBits(key), Ptr(iv), BitsOf(iv), Ptr(tag), tagBits);
    EXPECT_EQ(out.back(), kCanary);
    out.pop_back();
    // On a tag failure the plaintext is returned as well, since the tampering test shows it is
    // still written.
    return {status, out};
}

TEST(AESGCMBuffer, PublishedCases) {
    for (const auto& c : PublishedCases()) {
        SCOPED_TRACE(c.number);
        Bytes key = Hex(c.key), iv = Hex(c.iv), aad = Hex(c.aad), plain = Hex(c.plaintext);
        // Each published case is encrypted, and its own ciphertext and tag are then decrypted.
        Encrypted e = EncryptBuffer(key, iv, aad, plain);
        EXPECT_EQ(e.status, kErrSuccess);
        EXPECT_EQ(e.ciphertext, Hex(c.ciphertext));
        EXPECT_EQ(e.tag, Hex(c.tag));
        Decrypted d = DecryptBuffer(key, iv, aad, e.ciphertext, e.tag);
        EXPECT_EQ(d.status, kErrSuccess);
        EXPECT_EQ(d.plaintext, plain);
    }
}

// Every valid case encrypts to its ciphertext and tag and decrypts; every
// invalid one is rejected. The zero-length-IV cases are refused before any
// work with -202 (no IV copy of zero bytes), the documented code for an IV
// below 8 bits, rather than with a tag mismatch.
TEST(AESGCMBuffer, WycheproofValidCasesMatchInvalidAreRejectedZeroIvWith202) {
    // TALVOR_TESTDATA_DIR is a compile-time path to the test data.
    std::ifstream file(std::string(TALVOR_TESTDATA_DIR) + "/wycheproof/aes_gcm_test.json");
    ASSERT_TRUE(file.good());
    const nlohmann::json suite = nlohmann::json::parse(file);
    int checked = 0;
    for (const auto& group : suite["testGroups"]) {
        // The tag size is set per group and is used for both directions.
        const uint32_t tagBits = group["tagSize"];
        for (const auto& t : group["tests"]) {
            SCOPED_TRACE("tcId " + std::to_string(t["tcId"].get<int>()));
            Bytes key = Hex(t["key"]), iv = Hex(t["iv"]), aad = Hex(t["aad"]);
            Bytes msg = Hex(t["msg"]), ct = Hex(t["ct"]), tag = Hex(t["tag"]);
            const bool zeroIv = iv.empty();
            // Every case is decrypted first, whether it is valid or invalid.
            Decrypted d = DecryptBuffer(key, iv, aad, ct, tag, tagBits);
            if (t["result"] == "valid") {
                Encrypted e = EncryptBuffer(key, iv, aad, msg, tagBits);
                EXPECT_EQ(e.status, kErrSuccess);
                EXPECT_EQ(e.ciphertext, ct);
                EXPECT_EQ(e.tag, tag);
                EXPECT_EQ(d.status, kErrSuccess);
                EXPECT_EQ(d.plaintext, msg);
            } else if (zeroIv) {
                EXPECT_EQ(d.status, kErrMalloc);
                // Encryption with an empty IV is refused with the same code as decryption.
                EXPECT_EQ(EncryptBuffer(key, iv, aad, msg, tagBits).status, kErrMalloc);
            } else {
                EXPECT_EQ(d.status, kErrGcmTag);
            }
            ++checked;
        }
    }
    // Every test in the file must have been visited, so a mis-parsed group cannot drop cases
    // silently.
    EXPECT_EQ(checked, suite["numberOfTests"].get<int>());
}

TEST(AESGCMBuffer, AgreesWithOpenSslOnRandomInputs) {
    std::mt19937 rng(11);
    const size_t keySizes[] = {16, 24, 32};
    // 12 appears three times, so most cases take the 96-bit IV; the others (1 to 100 bytes) cover
    // IVs that are not 12 bytes long.
    const size_t ivSizes[] = {12, 12, 12, 1, 8, 16, 13, 60, 100};
    for (int n = 0; n < 300; ++n) {
        Bytes key = RandomVector(rng, keySizes[n % 3]);
        Bytes iv = RandomVector(rng, ivSizes[n % 9]);
        Bytes aad = RandomVector(rng, rng() % 70);
        // Cases 0 to 99 use every length from 0 to 99; the rest draw lengths below 5000.
        size_t length = n < 100 ? static_cast<size_t>(n) : rng() % 5000;
        Bytes plain = RandomVector(rng, length);
        SCOPED_TRACE("case " + std::to_string(n));
        // OpenSSL's result is the reference for both encryption and decryption.
        Sealed expected = OpenSslSeal(key, iv, aad, plain);
        Encrypted e = EncryptBuffer(key, iv, aad, plain);
        ASSERT_EQ(e.status, kErrSuccess);
        EXPECT_EQ(e.ciphertext, expected.ciphertext);
        EXPECT_EQ(e.tag, expected.tag);
        Decrypted d = DecryptBuffer(key, iv, aad, expected.ciphertext, expected.tag);
        EXPECT_EQ(d.status, kErrSuccess);
        EXPECT_EQ(d.plaintext, plain);
    }
}

// rng() % 255 + 1 gives 1 to 255, so the text has no NUL and the string functions see its full
// length.
std::string NulFreeText(std::mt19937& rng, size_t n) {
    std::string text(n, 'x');
    for (auto& ch : text) ch = static_cast<char>(1 + rng() % 255);
    return text;
}

TEST(AESGCMString, AgreesWithBufferVariantsByteForByte) {
    std::mt19937 rng(12);
    for (size_t length : {0, 1, 15, 16, 17, 33, 64, 100}) {
        // 16 + 8 * (length % 3) gives 16, 24 or 32 key bytes as the length varies.
        Bytes key = RandomVector(rng, 16 + 8 * (length % 3));
        Bytes iv = RandomVector(rng, length % 2 ? 12 : 20);
        std::string plain = NulFreeText(rng, length);
        std::string aad = NulFreeText(rng, length / 3);
        Encrypted viaBuffer = EncryptBuffer(key, iv, BytesOf(aad), BytesOf(plain));

        // The canary sits at out[length]: the string variant writes exactly strlen bytes of
        // ciphertext.
        Bytes out(length + 1, kCanary), tag(16);
        ASSERT_EQ(AESGCMEncryptString(plain.c_str(), aad.c_str(), out.data(), key.data(),
                                      KeyBits(key), iv.data(), BitsOf(iv), tag.data(), 128),
                  kErrSuccess);
        EXPECT_EQ(out[length], kCanary);
        out.pop_back();
        EXPECT_EQ(out, viaBuffer.ciphertext);
        EXPECT_EQ(tag, viaBuffer.tag);

        // Two extra bytes: decryption writes length bytes and a NUL, and the 0x7f after the NUL
        // must survive.
        std::string text(length + 2, '\x7f');
        ASSERT_EQ(
            AESGCMDecryptString(Ptr(out), static_cast<uint32_t>(length), aad.c_str(), text.data(),
                                key.data(), KeyBits(key), iv.data(), BitsOf(iv), tag.data(), 128),
            kErrSuccess);
        EXPECT_EQ(text.substr(0, length), plain);
        EXPECT_EQ(text[length], '\0');
        EXPECT_EQ(text[length + 1], '\x7f');
    }
}

TEST(AESGCMString, DataEndsAtTheFirstNul) {
    Bytes key(16, 1), iv(12, 2), out(8, kCanary), tag(16), tagShort(16);
    // The literal holds a NUL after "abc".
    const char text[] = "abc\0def";
    ASSERT_EQ(
        AESGCMEncryptString(text, "", out.data(), key.data(), 128, iv.data(), 96, tag.data(), 128),
        kErrSuccess);
    // Only three ciphertext bytes are written, so out[3] is still the canary.
    EXPECT_EQ(out[3], kCanary);
    // The tag must equal that of the three bytes "abc" through the buffer variant.
    Encrypted e = EncryptBuffer(key, iv, {}, BytesOf("abc"));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), e.ciphertext);
    EXPECT_EQ(tag, e.tag);
}

// The random-IV encryptions equal the given-IV ones with the drawn IV in
// front; the stored-IV decryptions undo them; two draws differ.
TEST(AESGCMRandomIV, EqualsGivenIvAndRoundTripsThroughStoredIv) {
    std::mt19937 rng(13);
    Bytes key = RandomVector(rng, 32);
    Bytes aad = RandomVector(rng, 21);
    std::string text = NulFreeText(rng, 37);
    Bytes plain = BytesOf(text);
    Bytes previous;
    for (int round = 0; round < 2; ++round) {
        // The output is the 12-byte drawn IV followed by the ciphertext, plus a canary.
        Bytes out(12 + plain.size() + 1, kCanary), tag(16);
        // 168 bits is the 21-byte aad.
        ASSERT_EQ(AESGCMEncryptBufferRandomIV(plain.data(), 37, aad.data(), 168, out.data(),
                                              key.data(), 256, tag.data(), 128),
                  kErrSuccess);
        EXPECT_EQ(out.back(), kCanary);
        out.pop_back();
        // The drawn IV is taken from the front of the output and fed to the given-IV variant.
        Bytes iv(out.begin(), out.begin() + 12);
        Encrypted given = EncryptBuffer(key, iv, aad, plain);
        EXPECT_EQ(Bytes(out.begin() + 12, out.end()), given.ciphertext);
        EXPECT_EQ(tag, given.tag);
        // In the first round previous is empty; in the second this compares two draws.
        EXPECT_NE(out, previous);
        previous = out;

        Bytes back(plain.size() + 1, kCanary);
        EXPECT_EQ(
            AESGCMDecryptBufferStoredIV(out.data(), static_cast<uint32_t>(out.size()), aad.data(),
                                        168, back.data(), key.data(), 256, tag.data(), 128),
            kErrSuccess);
        EXPECT_EQ(back.back(), kCanary);
        back.pop_back();
        EXPECT_EQ(back, plain);
    }

    std::string aadText = "header";
    // The string output also holds 12 IV bytes and then the text's ciphertext.
    Bytes out(12 + text.size(), kCanary), tag(16);
    ASSERT_EQ(AESGCMEncryptStringRandomIV(text.c_str(), aadText.c_str(), out.data(), key.data(),
                                          256, tag.data(), 128),
              kErrSuccess);
    // Two extra bytes check that decryption writes the NUL and stops there.
    std::string back(text.size() + 2, '\x7f');
    EXPECT_EQ(
        AESGCMDecryptStringStoredIV(out.data(), static_cast<uint32_t>(out.size()), aadText.c_str(),
                                    back.data(), key.data(), 256, tag.data(), 128),
        kErrSuccess);
    EXPECT_EQ(back.substr(0, text.size()), text);
    EXPECT_EQ(back[text.size()], '\0');
    EXPECT_EQ(back[text.size() + 1], '\x7f');
}

TEST(AESGCMStoredIV, InputOfExactlyTheIvIsAnEmptyText) {
    Bytes key(16, 9), iv(12, 3);
    // The tag is the one for empty data and empty AAD under this IV.
    Encrypted e = EncryptBuffer(key, iv, {}, {});
    char text[2] = {'x', 'y'};
    // An input of exactly 12 bytes is all IV, so the text is empty and only a NUL is written.
    EXPECT_EQ(
        AESGCMDecryptStringStoredIV(iv.data(), 12, "", text, key.data(), 128, e.tag.data(), 128),
        kErrSuccess);
    EXPECT_EQ(text[0], '\0');
    // Nothing is written past the NUL.
    EXPECT_EQ(text[1], 'y');
}

// Mend: an input shorter than its 12 IV bytes is refused with -212, and
// nothing outside it is read (the input is sized exactly for the sanitizer).
TEST(AESGCMStoredIV, InputShorterThanTheIvIsRefused) {
    Bytes key(16, 9), tag(16, 0);
    for (uint32_t m = 0; m < 12; ++m) {
        // The input is allocated with m + 1 bytes.
        auto input = std::make_unique<uint8_t[]>(m + 1);
        Bytes out(4, kCanary);
        // Any non-null AAD pointer with 0 bits works, so the tag buffer stands in for it.
        EXPECT_EQ(AESGCMDecryptBufferStoredIV(input.get(), m, tag.data(), 0, out.data(), key.data(),
                                              128, tag.data(), 128),
                  kErrIvInInput);
        EXPECT_EQ(
            AESGCMDecryptStringStoredIV(input.get(), m, "", reinterpret_cast<char*>(out.data()),
                                        key.data(), 128, tag.data(), 128),
            kErrIvInInput);
        // A refused input writes nothing to the output.
        EXPECT_EQ(out, Bytes(4, kCanary));
    }
}

TEST(AESGCMBuffer, TagLengths) {
    Bytes key(16, 4), iv(12, 5), aad(3, 6), plain(20, 7);
    Encrypted full = EncryptBuffer(key, iv, aad, plain);
    struct Case {
        uint32_t tagBits;
        ErrorCode status;
        size_t bytes;
    };
    // The tag bytes written are tagBits / 8. For example, 100 bits give 12 bytes, 8 bits give 1,
    // and 7 or 0 bits give none. 129 bits is refused.
    const Case cases[] = {{128, kErrSuccess, 16}, {129, kErrTagLength, 0}, {100, kErrSuccess, 12},
                          {96, kErrSuccess, 12},  {8, kErrSuccess, 1},     {7, kErrSuccess, 0},
                          {0, kErrSuccess, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tagBits);
        Bytes out(20, kCanary), tag(17, kCanary);
        // 24 bits is the 3-byte aad.
        EXPECT_EQ(AESGCMEncryptBuffer(plain.data(), 20, aad.data(), 24, out.data(), key.data(), 128,
                                      iv.data(), 96, tag.data(), c.tagBits),
                  c.status);
        // A shorter tag is the start of the full 128-bit tag.
        EXPECT_EQ(Bytes(tag.begin(), tag.begin() + c.bytes),
                  Bytes(full.tag.begin(), full.tag.begin() + c.bytes));
        // The byte right after the written part is the canary.
        EXPECT_EQ(tag[c.bytes], kCanary);
        if (c.status != kErrSuccess) {
            // A rejected tag length writes no ciphertext.
            EXPECT_EQ(out, Bytes(20, kCanary));
        }
    }
    // 96 bits: tag bytes 12 to 15 are not compared. 0 to 7 bits: nothing is.
    Bytes changed = full.tag;
    // Bytes 12 and 15 lie beyond the 12 bytes a 96-bit tag compares.
    changed[12] ^= 1;
    changed[15] ^= 0x80;
    EXPECT_EQ(DecryptBuffer(key, iv, aad, full.ciphertext, changed, 96).status, kErrSuccess);
    // With 7 bits no tag byte is compared, so an all-zero tag is accepted.
    EXPECT_EQ(DecryptBuffer(key, iv, aad, full.ciphertext, Bytes(16, 0), 7).status, kErrSuccess);
    // Byte 11 is the last byte of a 96-bit tag, so this change is caught.
    changed[11] ^= 1;
    EXPECT_EQ(DecryptBuffer(key, iv, aad, full.ciphertext, changed, 96).status, kErrGcmTag);
}

// One changed byte anywhere gives -200; the plaintext is still written.
TEST(AESGCMBuffer, TamperingIsDetectedAndOutputStillHoldsTheDecryption) {
    std::mt19937 rng(14);
    Bytes key = RandomVector(rng, 24), iv = RandomVector(rng, 12);
    Bytes aad = RandomVector(rng, 17), plain = RandomVector(rng, 41);
    Encrypted e = EncryptBuffer(key, iv, aad, plain);
    // Flipping any single bit of the 16-byte tag is caught.
    for (size_t i = 0; i < 16; ++i) {
        Bytes tag = e.tag;
        tag[i] ^= 0x01;
        Decrypted d = DecryptBuffer(key, iv, aad, e.ciphertext, tag);
        EXPECT_EQ(d.status, kErrGcmTag);
        // The output still holds the correct plaintext despite the tag failure.
        EXPECT_EQ(d.plaintext, plain);
    }
    Bytes ct = e.ciphertext;
    // Flips one bit of the last ciphertext byte.
    ct[40] ^= 0x10;
    Decrypted d = DecryptBuffer(key, iv, aad, ct, e.tag);
    EXPECT_EQ(d.status, kErrGcmTag);
    // GCM's counter-mode decryption changes only the byte that was altered.
    EXPECT_EQ(Bytes(d.plaintext.begin(), d.plaintext.begin() + 40),
              Bytes(plain.begin(), plain.begin() + 40));
    // That byte changes by the same bit, 0x10.
    EXPECT_EQ(d.plaintext[40], plain[40] ^ 0x10);
    Bytes otherAad = aad;
    otherAad[0] ^= 0x80;
    // A changed AAD alters the tag computation, so the unchanged ciphertext fails to verify.
    EXPECT_EQ(DecryptBuffer(key, iv, otherAad, e.ciphertext, e.tag).status, kErrGcmTag);
    Bytes otherIv = iv;
    otherIv[11] ^= 0x04;
    // A changed IV fails as well.
    EXPECT_EQ(DecryptBuffer(key, otherIv, aad, e.ciphertext, e.tag).status, kErrGcmTag);

    std::string text(42, '\x7f');
    // The string variant with the tampered ciphertext of 41 bytes and an empty AAD.
    EXPECT_EQ(AESGCMDecryptString(ct.data(), 41, "", text.data(), key.data(), 192, iv.data(), 96,
                                  e.tag.data(), 128),
              kErrGcmTag);
    // The NUL after the 41 bytes is written even when the tag check fails.
    EXPECT_EQ(text[41], '\0');
}

TEST(AESGCMBuffer, InPlaceWithGivenIv) {
    std::mt19937 rng(15);
    Bytes key = RandomVector(rng, 16), iv = RandomVector(rng, 12);
    Bytes plain = RandomVector(rng, 77);
    Encrypted e = EncryptBuffer(key, iv, {}, plain);
    // aad(1) with 0 bits gives a non-null pointer, because a null AAD is refused even at length 0.
    Bytes data = plain, tag(16), aad(1);
    // The input and the output are the same buffer.
    ASSERT_EQ(AESGCMEncryptBuffer(data.data(), 77, aad.data(), 0, data.data(), key.data(), 128,
                                  iv.data(), 96, tag.data(), 128),
              kErrSuccess);
    EXPECT_EQ(data, e.ciphertext);
    // Decryption in place, using the tag just produced.
    ASSERT_EQ(AESGCMDecryptBuffer(data.data(), 77, aad.data(), 0, data.data(), key.data(), 128,
                                  iv.data(), 96, tag.data(), 128),
              kErrSuccess);
    EXPECT_EQ(data, plain);
}

// AAD lengths in bits: the buffer variants hash aadBits / 8 bytes while the
// length block carries aadBits itself (20 bits: 2 bytes hashed, 20 in the
// length block). Documented behaviour, so no standard implementation agrees
// for lengths that end inside a byte.
TEST(AESGCMBuffer, AadBitsThatEndInsideAByte) {
    // 20 bits of the 3-byte aad: 20 / 8 = 2 bytes are hashed.
    Bytes key(16, 1), iv(12, 2), aad = Hex("a1b2c3"), plain(5, 3);
    Bytes out20(5), tag20(16), out16(5), tag16(16), out24(5), tag24(16);
    ASSERT_EQ(AESGCMEncryptBuffer(plain.data(), 5, aad.data(), 20, out20.data(), key.data(), 128,
                                  iv.data(), 96, tag20.data(), 128),
              kErrSuccess);
    Bytes changed = aad;
    changed[2] ^= 0xFF;  // the byte that holds bits 16 to 23 is not hashed
    Bytes again(5), tagAgain(16);
    // Return codes are not checked here; only the outputs are compared.
    AESGCMEncryptBuffer(plain.data(), 5, changed.data(), 20, again.data(), key.data(), 128,
                        iv.data(), 96, tagAgain.data(), 128);
    EXPECT_EQ(tagAgain, tag20);
    AESGCMEncryptBuffer(plain.data(), 5, aad.data(), 16, out16.data(), key.data(), 128, iv.data(),
                        96, tag16.data(), 128);
    EXPECT_NE(tag20, tag16);  // same bytes hashed, other length block
    // AAD does not enter the ciphertext, only the tag.
    EXPECT_EQ(out20, out16);
}

// Mend: an IV whose length ends inside a byte is zero-padded as the standard
// has it: only the bytes that hold its bits are read, and the bits of the
// last byte beyond ivBits do not matter.
TEST(AESGCMBuffer, IvBitsThatEndInsideAByteAreZeroPadded) {
    Bytes key(16, 1), plain(20, 3), aad(1);
    // 13 bytes are exactly what 100 bits need, so any read past them is out of bounds.
    auto iv = std::make_unique<uint8_t[]>(13);  // exactly ceil(100 / 8) bytes
    for (int i = 0; i < 13; ++i) iv[i] = static_cast<uint8_t>(0x30 + i);
    Bytes out(20), tag(16), out2(20), tag2(16), out3(20), tag3(16);
    ASSERT_EQ(AESGCMEncryptBuffer(plain.data(), 20, aad.data(), 0, out.data(), key.data(), 128,
                                  iv.get(), 100, tag.data(), 128),
              kErrSuccess);
    // GCM takes bits from the most significant end, so bits 96 to 99 are the high nibble of byte
    // 12; 0x0F flips only bits 100 to 103, which lie beyond ivBits.
    iv[12] ^= 0x0F;
    AESGCMEncryptBuffer(plain.data(), 20, aad.data(), 0, out2.data(), key.data(), 128, iv.get(),
                        100, tag2.data(), 128);
    EXPECT_EQ(out2, out);
    EXPECT_EQ(tag2, tag);
    // At 104 bits the flipped nibble is part of the IV, so the output changes.
    AESGCMEncryptBuffer(plain.data(), 20, aad.data(), 0, out3.data(), key.data(), 128, iv.get(),
                        104, tag3.data(), 128);
    EXPECT_NE(out3, out);
    Bytes back(20);
    // Decryption with the changed IV at 100 bits still gives the plaintext back.
    EXPECT_EQ(AESGCMDecryptBuffer(out.data(), 20, aad.data(), 0, back.data(), key.data(), 128,
                                  iv.get(), 100, tag.data(), 128),
              kErrSuccess);
    EXPECT_EQ(back, plain);
}

TEST(AESGCMBuffer, OrderOfTheChecks) {
    Bytes key(32, 1), iv(12, 2), aad(4, 3), plain(16, 4), out(32, kCanary), tag(16, kCanary);
    const uint8_t* p = plain.data();
    uint8_t* o = out.data();
    uint8_t* t = tag.data();
    // A null pointer before a bad key size, for each pointer in turn.
    EXPECT_EQ(
        AESGCMEncryptBuffer(nullptr, 16, aad.data(), 32, o, key.data(), 100, iv.data(), 96, t, 128),
        kErrNullPointer);
    // A null AAD is refused even with 0 AAD bits.
    EXPECT_EQ(AESGCMEncryptBuffer(p, 16, nullptr, 0, o, key.data(), 128, iv.data(), 96, t, 128),
              kErrNullPointer);
    EXPECT_EQ(
        AESGCMEncryptBuffer(p, 16, aad.data(), 32, nullptr, key.data(), 128, iv.data(), 96, t, 128),
        kErrNullPointer);
    EXPECT_EQ(AESGCMEncryptBuffer(p, 16, aad.data(), 32, o, nullptr, 128, iv.data(), 96, t, 128),
              kErrNullPointer);
    EXPECT_EQ(AESGCMEncryptBuffer(p, 16, aad.data(), 32, o, key.data(), 128, nullptr, 96, t, 128),
              kErrNullPointer);
    EXPECT_EQ(
        AESGCMEncryptBuffer(p, 16, aad.data(), 32, o, key.data(), 128, iv.data(), 96, nullptr, 128),
        kErrNullPointer);
    // Tag length before key size; IV length before key size.
    EXPECT_EQ(AESGCMEncryptBuffer(p, 16, aad.data(), 32, o, key.data(), 100, iv.data(), 96, t, 200),
              kErrTagLength);
    // A 4-bit IV is reported before key size 100, with the code used for IVs below 8 bits.
    EXPECT_EQ(AESGCMDecryptBuffer(p, 16, aad.data(), 32, o, key.data(), 100, iv.data(), 4, t, 128),
              kErrMalloc);
    // Every IV length from 0 to 7 bits is refused with that same code.
    for (uint32_t bits = 0; bits < 8; ++bits) {
        EXPECT_EQ(
            AESGCMEncryptBuffer(p, 16, aad.data(), 32, o, key.data(), 128, iv.data(), bits, t, 128),
            kErrMalloc);
    }
    // 193 bits is not a key size.
    EXPECT_EQ(AESGCMEncryptString("text", "", o, key.data(), 192 + 1, iv.data(), 96, t, 128),
              kErrKeySize);
    // A failing random source before a bad key size.
    RandomSetFailureForTesting(1);
    // The random draw fails before the bad key size is looked at.
    EXPECT_EQ(AESGCMEncryptBufferRandomIV(p, 16, aad.data(), 32, o, key.data(), 100, t, 128),
              kErrRandom);
    // With a valid key the random failure is still reported.
    EXPECT_EQ(AESGCMEncryptStringRandomIV("text", "", o, key.data(), 256, t, 128), kErrRandom);
    RandomSetFailureForTesting(0);
    // With the random source restored, a 129-bit tag is reported before key size 100.
    EXPECT_EQ(AESGCMEncryptStringRandomIV("text", "", o, key.data(), 100, t, 129), kErrTagLength);
    // A null AAD string is reported before the tag length.
    EXPECT_EQ(AESGCMEncryptStringRandomIV("text", nullptr, o, key.data(), 100, t, 129),
              kErrNullPointer);
    // Stored IV: tag length, then key size, then the input's length.
    EXPECT_EQ(AESGCMDecryptBufferStoredIV(p, 4, aad.data(), 0, o, key.data(), 100, t, 129),
              kErrTagLength);
    // The key size comes before the input-length check that would give kErrIvInInput.
    EXPECT_EQ(AESGCMDecryptBufferStoredIV(p, 4, aad.data(), 0, o, key.data(), 100, t, 128),
              kErrKeySize);
    // A null input is reported before the tag length.
    EXPECT_EQ(AESGCMDecryptStringStoredIV(nullptr, 4, "", reinterpret_cast<char*>(o), key.data(),
                                          100, t, 129),
              kErrNullPointer);
    // The IV copy cannot be allocated.
    EngineAllocFailAfter(0);
    EXPECT_EQ(AESGCMEncryptBuffer(p, 16, aad.data(), 32, o, key.data(), 100, iv.data(), 96, t, 128),
              kErrMalloc);
    // The string decryption fails at the same allocation.
    EXPECT_EQ(AESGCMDecryptString(p, 16, "", reinterpret_cast<char*>(o), key.data(), 128, iv.data(),
                                  96, t, 128),
              kErrMalloc);
    EngineAllocFailAfter(-1);
    // Nothing was written by any failing call.
    EXPECT_EQ(out, Bytes(32, kCanary));
    EXPECT_EQ(tag, Bytes(16, kCanary));
}

// Mend: lengths in bits are 64-bit, so data and AAD of 2^29 bytes and more
// give the standard's tag (a 32-bit count would wrap to a wrong one). Half a
// gigabyte each: skipped under the sanitizers.
TEST(AESGCMLarge, DataOfTwoToTheTwentyNineBytes) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "half a gigabyte of AES-GCM: run in the optimised build";
#endif
    // 2^29 + 5 bytes are 2^32 + 40 bits, which is too many for a 32-bit count.
    const size_t size = (size_t{1} << 29) + 5;
    Bytes key(16, 0x24), iv(12, 0x42), tag(16), none(1);
    Bytes data(size, 0);
    // A nonzero byte every 4093 bytes keeps the data from being all zeros.
    for (size_t i = 0; i < size; i += 4093) data[i] = static_cast<uint8_t>(i >> 12);
    Sealed expected = OpenSslSeal(key, iv, {}, data);
    // Encryption in place; none gives a non-null AAD pointer for 0 bits.
    ASSERT_EQ(AESGCMEncryptBuffer(data.data(), static_cast<uint32_t>(size), none.data(), 0,
                                  data.data(), key.data(), 128, iv.data(), 96, tag.data(), 128),
              kErrSuccess);
    EXPECT_EQ(tag, expected.tag);
    // == avoids printing half a gigabyte on a failure.
    EXPECT_TRUE(data == expected.ciphertext);
}

TEST(AESGCMLarge, AadStringOfTwoToTheTwentyNineBytes) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "half a gigabyte of GHASH: run in the optimised build";
#endif
    // 2^29 bytes are exactly 2^32 bits, which a 32-bit count would wrap to 0.
    const size_t size = size_t{1} << 29;
    Bytes key(16, 0x24), iv(12, 0x42), tag(16), none(1);
    std::string text(size, 'a');
    // OpenSSL's tag for this text used as AAD, with no data to encrypt.
    Bytes expectedTag = OpenSslSealRaw(key, iv, reinterpret_cast<const uint8_t*>(text.data()), size,
                                       nullptr, 0, nullptr);
    // The data is the empty string "" and the half-gigabyte text is the AAD.
    ASSERT_EQ(AESGCMEncryptString("", text.c_str(), none.data(), key.data(), 128, iv.data(), 96,
                                  tag.data(), 128),
              kErrSuccess);
    EXPECT_EQ(tag, expectedTag);
}

}  // namespace
