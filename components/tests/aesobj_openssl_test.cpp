// Interoperability of the component's files with OpenSSL's libcrypto: the
// key text's bytes are the key, the first 16 bytes of a file the IV, and the
// padding is PKCS#7 over the whole clear text.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "components/AESObj.h"
#include "components/tests/aes_test_support.h"
#include "engine/tests/aes_oracle.h"
#include "runtime/tests/TempDir.h"

namespace {
// One character of the key above 127: key bytes are one byte per character.
const UnicodeString kKey32 = u"\u00e9f4c2e7a05b3d86c4a9e07f2c5d83b6e";
// Both characters of the key and IV texts that are above 127 are also below 256. Their low byte is
// therefore the same as their Windows-1252 byte, so TextBytes yields exactly the bytes the
// component uses.
const UnicodeString kIV = u"d27b5e09c4a83f6\u00ff";

// The mode alone, padding done by the caller.
Bytes OpenSSLRun(bool encrypt, TAESType type, const Bytes& key, const Bytes& iv, const Bytes& in) {
    // The key length in bits comes from the byte count, so a key of 16, 24 or 32 bytes selects
    // AES-128, -192 or -256. The component's mode value is passed through as the oracle's mode
    // number.
    return talvor::test::OracleCrypt(encrypt, static_cast<int32_t>(key.size() * 8),
                                     static_cast<AESMode>(type), key.data(), iv.data(), in);
}

// Checks every padding byte, not just the last.
Bytes Unpad(const Bytes& data) {
    // The last byte gives the padding length. An empty input yields 0, which the range check below
    // rejects.
    const size_t padding = data.empty() ? 0 : data.back();
    // Valid padding runs from 1 to 16 and may not exceed the data. For example, a last byte of 17,
    // a last byte of 0, or an 8-byte input ending in 9 each fail, and an empty result is returned.
    if (padding < 1 || padding > 16 || padding > data.size()) {
        ADD_FAILURE() << "bad padding";
        return {};
    }
    // For a 32-byte input ending in 4, end sits at index 28. Bytes 28 to 31 must each equal 4, and
    // the first 28 bytes are returned.
    const auto end = data.end() - static_cast<ptrdiff_t>(padding);
    for (auto it = end; it != data.end(); ++it) EXPECT_EQ(*it, padding);
    return Bytes(data.begin(), end);
}

// This takes the key length second, unlike ConfiguredAES, and always uses the key and IV texts
// above.
std::unique_ptr<TAESEncryption> MakeAES(TAESType type, TAESKeyLength keyLength, TIVMode ivMode,
                                        TPaddingMode padding) {
    return ConfiguredAES(kKey32, kIV, type, ivMode, padding, keyLength);
}

// All three lengths are tried in each test, and ConfiguredAES cuts kKey32 to 16, 24 or 32
// characters.
const TAESKeyLength kKeyLengths[] = {TAESKeyLength::kl128, TAESKeyLength::kl192,
                                     TAESKeyLength::kl256};
// 0 gives a ciphertext that is one whole padding block, and 17 crosses a block boundary. 160000
// and 160001 sit at and one past the size the stream tests use as one chunk.
const size_t kSizes[] = {0, 17, 160000, 160001};
}  // namespace

// Each test runs once per mode and walks every key length and size inside.
class AESOpenSSL : public ::testing::TestWithParam<TAESType> {};

TEST_P(AESOpenSSL, FilesFromEncryptFileWDecryptWithOpenSSL) {
    const TAESType type = GetParam();
    TempDir dir;
    for (TAESKeyLength keyLength : kKeyLengths) {
        for (size_t size : kSizes) {
            // The seed depends on the size, so each size gets its own data and a failure
            // reproduces.
            const Bytes clear = RandomData(size, static_cast<uint32_t>(size) + 1);
            WriteFileBytes(dir.Native("clear"), clear);
            auto aes = MakeAES(type, keyLength, TIVMode::rand, TPaddingMode::PKCS7);
            // A random IV means the file starts with the 16 IV bytes, except in ECB, which uses
            // none.
            aes->EncryptFileW(dir.File("clear"), dir.File("cipher"));
            const Bytes file = ReadFileBytes(dir.Native("cipher"));
            // The key as stored is already cut to the key length, so its bytes are the key OpenSSL
            // needs.
            const Bytes key = TextBytes(aes->GetKey());
            const size_t ivLength = type == TAESType::atECB ? 0 : 16;
            // This stops the test before the slices below, which would run past a file shorter
            // than the IV.
            ASSERT_GE(file.size(), ivLength);
            const Bytes iv(file.begin(), file.begin() + static_cast<ptrdiff_t>(ivLength));
            const Bytes body(file.begin() + static_cast<ptrdiff_t>(ivLength), file.end());
            // OpenSSL decrypts without removing padding, so Unpad strips and checks it. The size
            // in the message names the failing case.
            EXPECT_EQ(Unpad(OpenSSLRun(false, type, key, iv, body)), clear) << size;
        }
    }
}

TEST_P(AESOpenSSL, OpenSSLOutputDecryptsWithDecryptFileW) {
    const TAESType type = GetParam();
    TempDir dir;
    for (TAESKeyLength keyLength : kKeyLengths) {
        for (size_t size : kSizes) {
            // The clear text and the IV below use different seeds (size+2, size+3), so the IV is
            // not a copy of the data.
            const Bytes clear = RandomData(size, static_cast<uint32_t>(size) + 2);
            // A random IV in front of the ciphertext...
            auto aes = MakeAES(type, keyLength, TIVMode::rand, TPaddingMode::PKCS7);
            const Bytes key = TextBytes(aes->GetKey());
            const Bytes iv = RandomData(16, static_cast<uint32_t>(size) + 3);
            // A file made in ECB has no IV in front, matching what EncryptFileW writes for ECB.
            Bytes file = type == TAESType::atECB ? Bytes() : iv;
            // OpenSSLRun does the mode alone, so the clear text is padded here first.
            const Bytes body = OpenSSLRun(true, type, key, iv, talvor::test::Pkcs7Pad(clear));
            file.insert(file.end(), body.begin(), body.end());
            WriteFileBytes(dir.Native("cipher"), file);
            // A result of 0 is the success result DecryptFileW returns.
            EXPECT_EQ(aes->DecryptFileW(dir.File("cipher"), dir.File("restored")), 0);
            EXPECT_EQ(ReadFileBytes(dir.Native("restored")), clear) << size;

            // ...or the IV text's bytes, with nothing in front.
            auto fixed = MakeAES(type, keyLength, TIVMode::userdefined, TPaddingMode::PKCS7);
            // With a user-defined IV the file holds the ciphertext only, and the IV comes from the
            // IV text on both sides.
            WriteFileBytes(dir.Native("cipher"), OpenSSLRun(true, type, key, TextBytes(kIV),
                                                            talvor::test::Pkcs7Pad(clear)));
            EXPECT_EQ(fixed->DecryptFileW(dir.File("cipher"), dir.File("restored")), 0);
            EXPECT_EQ(ReadFileBytes(dir.Native("restored")), clear) << size;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, AESOpenSSL,
                         ::testing::Values(TAESType::atECB, TAESType::atCBC, TAESType::atOFB,
                                           TAESType::atCTR),
                         [](const ::testing::TestParamInfo<TAESType>& info) {
                             // This gives each instantiation a readable suffix such as
                             // Modes/AESOpenSSL.X/CBC.
                             return std::string(info.param == TAESType::atECB   ? "ECB"
                                                : info.param == TAESType::atCBC ? "CBC"
                                                : info.param == TAESType::atOFB ? "OFB"
                                                                                : "CTR");
                         });

// CTR without padding is a stream mode. OpenSSL's output for any length, including lengths that
// are not whole blocks, must decrypt to the same number of bytes.
TEST(AESOpenSSLCTR, UnpaddedCiphertextOfAnyLengthMatchesOpenSSL) {
    TempDir dir;
    auto aes = MakeAES(TAESType::atCTR, TAESKeyLength::kl256, TIVMode::userdefined,
                       TPaddingMode::nopadding);
    // These are lengths below one block, just under and just over one block, and one past 160000.
    for (size_t size : {1, 15, 17, 160001}) {
        const Bytes clear = RandomData(size, 4);
        WriteFileBytes(
            dir.Native("cipher"),
            OpenSSLRun(true, TAESType::atCTR, TextBytes(aes->GetKey()), TextBytes(kIV), clear));
        EXPECT_EQ(aes->DecryptFileW(dir.File("cipher"), dir.File("restored")), 0);
        EXPECT_EQ(ReadFileBytes(dir.Native("restored")), clear) << size;
    }
}

// The expected bytes are built by hand, so a key or IV text taken as low bytes instead of
// code-page bytes yields different ciphertext.
TEST(AESOpenSSLCodePage, KeyAndIVLettersAbove127TakeTheirWindows1252Bytes) {
    // "é" is 0xE9 as itself, "€" 0x80 and "Ž" 0x8E through the code page.
    const UnicodeString key = u"cl\u00e9-\u20ac-\u017d-01234567";
    // This is 16 characters, as SetIV requires.
    const UnicodeString iv = u"iv-\u20ac\u00e9\u017d-abcdefghi";
    // TextBytes keeps only the low byte of each character, which is wrong for € and Ž. Positions
    // 2, 4 and 6 are therefore overwritten with their code-page bytes.
    Bytes keyBytes = TextBytes(key);
    keyBytes[2] = 0xE9;
    keyBytes[4] = 0x80;
    keyBytes[6] = 0x8E;
    // In the IV the three letters sit at positions 3, 4 and 5.
    Bytes ivBytes = TextBytes(iv);
    ivBytes[3] = 0x80;
    ivBytes[4] = 0xE9;
    ivBytes[5] = 0x8E;
    TempDir dir;
    const Bytes clear = RandomData(1000, 40);
    WriteFileBytes(dir.Native("clear"), clear);
    auto aes = ConfiguredAES(key, iv, TAESType::atCBC, TIVMode::userdefined, TPaddingMode::PKCS7,
                             TAESKeyLength::kl128);
    aes->EncryptFileW(dir.File("clear"), dir.File("cipher"));
    const Bytes cipher = ReadFileBytes(dir.Native("cipher"));
    // With a user-defined IV nothing is written in front, and the output is deterministic. The
    // whole file must therefore equal OpenSSL's padded CBC output byte for byte.
    EXPECT_EQ(cipher,
              OpenSSLRun(true, TAESType::atCBC, keyBytes, ivBytes, talvor::test::Pkcs7Pad(clear)));
    // The component's own decryption must map the same characters to the same bytes to restore the
    // text.
    EXPECT_EQ(aes->DecryptFileW(dir.File("cipher"), dir.File("restored")), 0);
    EXPECT_EQ(ReadFileBytes(dir.Native("restored")), clear);
}
