// Shared by the GHASH and AES-GCM tests: the published GCM test cases and
// OpenSSL's AES-GCM as the reference.
#ifndef TALVOR_ENGINE_TESTS_GCM_TEST_SUPPORT_H
#define TALVOR_ENGINE_TESTS_GCM_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

#include "engine/tests/test_support.h"

namespace talvor::test {

// The AES-GCM test cases published with the original GCM paper ("The
// Galois/Counter Mode of Operation", test cases 1 to 18; also in the GCM
// validation examples of SP 800-38D).
struct PublishedCase {
    int number;
    // Keys are 16, 24 or 32 bytes (32, 48 or 64 hex digits), and the table below holds six cases
    // for each size in that order.
    const char* key;
    const char* plaintext;
    const char* aad;
    // Cases 5, 6, 11, 12, 17 and 18 use the 8-byte and 60-byte IVs. Every other case uses a
    // 12-byte IV, so both ways of forming the pre-counter block are covered.
    const char* iv;
    const char* ciphertext;
    // A full 16-byte tag, written as 32 hex digits.
    const char* tag;
};

// Named pieces are shared across the three key sizes, so each group of six cases differs from the
// others only in its key.
constexpr const char* kKeyFeff = "feffe9928665731c6d6a8f9467308308";
// 64 bytes, four whole blocks, so no partial block is left.
constexpr const char* kPlain64 =
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
    "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255";
// The first 60 bytes of kPlain64: three whole blocks and a 12-byte tail. With the same key and IV,
// the ciphertext of case 4 is therefore the first 60 bytes of case 3's, while the tag differs.
constexpr const char* kPlain60 =
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
    "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39";
// 20 bytes of AAD: one whole block and 4 bytes that GHASH pads with zeros.
constexpr const char* kAad20 = "feedfacedeadbeeffeedfacedeadbeefabaddad2";
// 12 bytes (96 bits), the length GCM uses directly as the counter prefix.
constexpr const char* kIv96 = "cafebabefacedbaddecaf888";
// 8 bytes (64 bits).
constexpr const char* kIv64 = "cafebabefacedbad";
// 60 bytes (480 bits), longer than one block.
constexpr const char* kIv480 =
    "9313225df88406e555909c5aff5269aa6a7a9538534f7da1e4c303d2a318a728"
    "c3c0c95156809539fcf0e2429a6b525416aedbf5a0de6a57a637b39b";
// 16 zero bytes, used both as a 128-bit key and as a one-block plaintext.
constexpr const char* kZero16 = "00000000000000000000000000000000";
// 12 zero bytes, a 96-bit IV.
constexpr const char* kZeroIv = "000000000000000000000000";

// The vector is built once, on the first call, as a function-local static. Later calls return a
// reference to the same object.
inline const std::vector<PublishedCase>& PublishedCases() {
    static const std::vector<PublishedCase> cases = {
        {1, kZero16, "", "", kZeroIv, "", "58e2fccefa7e3061367f1d57a4e7455a"},
        {2, kZero16, kZero16, "", kZeroIv, "0388dace60b6a392f328c2b971b2fe78",
         "ab6e47d42cec13bdf53a67b21257bddf"},
        {3, kKeyFeff, kPlain64, "", kIv96,
         "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e"
         "21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091473f5985",
         "4d5c2af327cd64a62cf35abd2ba6fab4"},
        {4, kKeyFeff, kPlain60, kAad20, kIv96,
         "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e"
         "21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091",
         "5bc94fbc3221a5db94fae95ae7121a47"},
        {5, kKeyFeff, kPlain60, kAad20, kIv64,
         "61353b4c2806934a777ff51fa22a4755699b2a714fcdc6f83766e5f97b6c7423"
         "73806900e49f24b22b097544d4896b424989b5e1ebac0f07c23f4598",
         "3612d2e79e3b0785561be14aaca2fccb"},
        {6, kKeyFeff, kPlain60, kAad20, kIv480,
         "8ce24998625615b603a033aca13fb894be9112a5c3a211a8ba262a3cca7e2ca7"
         "01e4a9a4fba43c90ccdcb281d48c7c6fd62875d2aca417034c34aee5",
         "619cc5aefffe0bfa462af43c1699d050"},
        {7, "000000000000000000000000000000000000000000000000", "", "", kZeroIv, "",
         "cd33b28ac773f74ba00ed1f312572435"},
        {8, "000000000000000000000000000000000000000000000000", kZero16, "", kZeroIv,
         "98e7247c07f0fe411c267e4384b0f600", "2ff58d80033927ab8ef4d4587514f0fb"},
        {9, "feffe9928665731c6d6a8f9467308308feffe9928665731c", kPlain64, "", kIv96,
         "3980ca0b3c00e841eb06fac4872a2757859e1ceaa6efd984628593b40ca1e19c"
         "7d773d00c144c525ac619d18c84a3f4718e2448b2fe324d9ccda2710acade256",
         "9924a7c8587336bfb118024db8674a14"},
        {10, "feffe9928665731c6d6a8f9467308308feffe9928665731c", kPlain60, kAad20, kIv96,
         "3980ca0b3c00e841eb06fac4872a2757859e1ceaa6efd984628593b40ca1e19c"
         "7d773d00c144c525ac619d18c84a3f4718e2448b2fe324d9ccda2710",
         "2519498e80f1478f37ba55bd6d27618c"},
        {11, "feffe9928665731c6d6a8f9467308308feffe9928665731c", kPlain60, kAad20, kIv64,
         "0f10f599ae14a154ed24b36e25324db8c566632ef2bbb34f8347280fc4507057"
         "fddc29df9a471f75c66541d4d4dad1c9e93a19a58e8b473fa0f062f7",
         "65dcc57fcf623a24094fcca40d3533f8"},
        {12, "feffe9928665731c6d6a8f9467308308feffe9928665731c", kPlain60, kAad20, kIv480,
         "d27e88681ce3243c4830165a8fdcf9ff1de9a1d8e6b447ef6ef7b79828666e45"
         "81e79012af34ddd9e2f037589b292db3e67c036745fa22e7e9b7373b",
         "dcf566ff291c25bbb8568fc3d376a6d9"},
        {13, "0000000000000000000000000000000000000000000000000000000000000000", "", "", kZeroIv,
         "", "530f8afbc74536b9a963b4f1c4cb738b"},
        {14, "0000000000000000000000000000000000000000000000000000000000000000", kZero16, "",
         kZeroIv, "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
        {15, "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", kPlain64, "",
         kIv96,
         "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
         "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad",
         "b094dac5d93471bdec1a502270e3cc6c"},
        {16, "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", kPlain60, kAad20,
         kIv96,
         "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
         "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662",
         "76fc6ece0f4e1768cddf8853bb2d551b"},
        {17, "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", kPlain60, kAad20,
         kIv64,
         "c3762df1ca787d32ae47c13bf19844cbaf1ae14d0b976afac52ff7d79bba9de0"
         "feb582d33934a4f0954cc2363bc73f7862ac430e64abe499f47c9b1f",
         "3a337dbf46a792c45e454913fe2ea8f2"},
        {18, "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", kPlain60, kAad20,
         kIv480,
         "5a8def2f0c9e53f1f75d7853659e2a20eeb2b22aafde6419a058ab4f6f746bf4"
         "0fc0c3b780f244452da3ebf1c5d82cdea2418997200ef82e44ae7e3f",
         "a44a8266ee1c8eb0c8b5d4cf5ae9f19a"},
    };
    return cases;
}

// OpenSSL's AES-GCM encryption: ciphertext and the full 16-byte tag.
struct Sealed {
    // The ciphertext is as long as the plaintext: GCM is a counter mode and adds no padding.
    Bytes ciphertext;
    // Always 16 bytes, because OpenSslSealRaw asks OpenSSL for a 16-byte tag.
    Bytes tag;
};

// Any key length other than 16 or 24 bytes selects the 256-bit cipher.
inline const EVP_CIPHER* OpenSslGcm(size_t keyBytes) {
    return keyBytes == 16   ? EVP_aes_128_gcm()
           : keyBytes == 24 ? EVP_aes_192_gcm()
                            : EVP_aes_256_gcm();
}

// Pointer form, for inputs too large to copy; ciphertext is plainLength bytes.
inline Bytes OpenSslSealRaw(const Bytes& key, const Bytes& iv, const uint8_t* aad, size_t aadLength,
                            const uint8_t* plain, size_t plainLength, uint8_t* ciphertext) {
    Bytes tag(16);
    // A fresh context is made for each call and freed before returning.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    // The cipher is chosen first, with no key or IV, so the IV length can be set before the IV is
    // loaded. The 8-byte and 60-byte IVs need this, because EVP's GCM default IV length is 12
    // bytes.
    EXPECT_EQ(EVP_EncryptInit_ex(ctx, OpenSslGcm(key.size()), nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr), 1);
    // This second init passes no cipher, so it keeps the one already chosen and supplies only the
    // key and IV.
    EXPECT_EQ(EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), iv.data()), 1);
    // EVP lengths are int: feed large inputs in pieces.
    constexpr size_t kPiece = size_t{1} << 30;
    // AAD updates pass a null output and must all come before the first plaintext update. Each
    // piece is at most 2^30 bytes, so the cast to int stays positive. For example, 2^31 + 5 bytes
    // go in as pieces of 2^30, 2^30 and 5 bytes.
    for (size_t pos = 0; pos < aadLength; pos += kPiece) {
        size_t n = aadLength - pos < kPiece ? aadLength - pos : kPiece;
        EXPECT_EQ(EVP_EncryptUpdate(ctx, nullptr, &len, aad + pos, static_cast<int>(n)), 1);
    }
    // A GCM update writes as many bytes as it reads, so offset pos in the ciphertext matches
    // offset pos in the plaintext. The returned len is not checked.
    for (size_t pos = 0; pos < plainLength; pos += kPiece) {
        size_t n = plainLength - pos < kPiece ? plainLength - pos : kPiece;
        EXPECT_EQ(EVP_EncryptUpdate(ctx, ciphertext + pos, &len, plain + pos, static_cast<int>(n)),
                  1);
    }
    // Final completes the tag computation. GCM has no buffered output, so no output buffer is
    // passed.
    EXPECT_EQ(EVP_EncryptFinal_ex(ctx, nullptr, &len), 1);
    // The tag can be read only after Final.
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag.data()), 1);
    // EXPECT_EQ failures do not return early, so the context is freed on every path.
    EVP_CIPHER_CTX_free(ctx);
    return tag;
}

inline Sealed OpenSslSeal(const Bytes& key, const Bytes& iv, const Bytes& aad,
                          const Bytes& plaintext) {
    // The ciphertext buffer is sized to the plaintext before its pointer is handed to
    // OpenSslSealRaw, which fills it in place.
    Sealed out{Bytes(plaintext.size()), {}};
    out.tag = OpenSslSealRaw(key, iv, aad.data(), aad.size(), plaintext.data(), plaintext.size(),
                             out.ciphertext.data());
    return out;
}

}  // namespace talvor::test

#endif
