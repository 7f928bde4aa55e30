// Interoperability of the component's files with OpenSSL's libcrypto: the
// key text's bytes are the key, the first 16 bytes of a file the IV, and the
// padding is PKCS#7 over the whole clear text.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "components/AESObj.h"
#include "runtime/tests/TempDir.h"

namespace {
using Bytes = std::vector<uint8_t>;

// One character of the key above 127: key bytes are one byte per character.
const UnicodeString kKey32 = u"\u00e9f4c2e7a05b3d86c4a9e07f2c5d83b6e";
const UnicodeString kIV = u"d27b5e09c4a83f6\u00ff";

Bytes TextBytes(const UnicodeString& text) {
    return Bytes(text.begin(), text.end());
}

Bytes RandomData(size_t n, uint32_t seed) {
    std::mt19937 generator(seed);
    Bytes data(n);
    for (auto& b : data) b = static_cast<uint8_t>(generator());
    return data;
}

const EVP_CIPHER* Cipher(TAESType type, int bits) {
    switch (type) {
        case TAESType::atECB:
            return bits == 128   ? EVP_aes_128_ecb()
                   : bits == 192 ? EVP_aes_192_ecb()
                                 : EVP_aes_256_ecb();
        case TAESType::atCBC:
            return bits == 128   ? EVP_aes_128_cbc()
                   : bits == 192 ? EVP_aes_192_cbc()
                                 : EVP_aes_256_cbc();
        case TAESType::atOFB:
            return bits == 128   ? EVP_aes_128_ofb()
                   : bits == 192 ? EVP_aes_192_ofb()
                                 : EVP_aes_256_ofb();
        case TAESType::atCTR:
            return bits == 128   ? EVP_aes_128_ctr()
                   : bits == 192 ? EVP_aes_192_ctr()
                                 : EVP_aes_256_ctr();
    }
    return nullptr;
}

// The mode alone, padding done by the caller.
Bytes OpenSSLRun(bool encrypt, TAESType type, const Bytes& key, const Bytes& iv, const Bytes& in) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    const EVP_CIPHER* cipher = Cipher(type, static_cast<int>(key.size() * 8));
    EXPECT_EQ(EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(),
                                type == TAESType::atECB ? nullptr : iv.data(), encrypt ? 1 : 0),
              1);
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    Bytes out(in.size() + 16);
    int n = 0, last = 0;
    EXPECT_EQ(EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(in.size())),
              1);
    EXPECT_EQ(EVP_CipherFinal_ex(ctx.get(), out.data() + n, &last), 1);
    out.resize(static_cast<size_t>(n + last));
    return out;
}

Bytes Pad(Bytes data) {
    const size_t padding = 16 - data.size() % 16;
    data.insert(data.end(), padding, static_cast<uint8_t>(padding));
    return data;
}

// Checks every padding byte, not just the last.
Bytes Unpad(const Bytes& data) {
    const size_t padding = data.empty() ? 0 : data.back();
    if (padding < 1 || padding > 16 || padding > data.size()) {
        ADD_FAILURE() << "bad padding";
        return {};
    }
    const auto end = data.end() - static_cast<ptrdiff_t>(padding);
    for (auto it = end; it != data.end(); ++it) EXPECT_EQ(*it, padding);
    return Bytes(data.begin(), end);
}

std::unique_ptr<TAESEncryption> MakeAES(TAESType type, TAESKeyLength keyLength, TIVMode ivMode,
                                        TPaddingMode padding) {
    auto aes = std::make_unique<TAESEncryption>();
    aes->SetKeyLength(keyLength);
    aes->SetKey(kKey32.substr(0, static_cast<size_t>(aes->KeyLengthNum() / 8)));
    aes->SetAType(type);
    aes->SetIVMode(ivMode);
    aes->SetIV(kIV);
    aes->SetPaddingMode(padding);
    return aes;
}

const TAESKeyLength kKeyLengths[] = {TAESKeyLength::kl128, TAESKeyLength::kl192,
                                     TAESKeyLength::kl256};
const size_t kSizes[] = {0, 17, 160000, 160001};
}  // namespace

class AESOpenSSL : public ::testing::TestWithParam<TAESType> {};

TEST_P(AESOpenSSL, FilesFromEncryptFileWDecryptWithOpenSSL) {
    const TAESType type = GetParam();
    TempDir dir;
    for (TAESKeyLength keyLength : kKeyLengths) {
        for (size_t size : kSizes) {
            const Bytes clear = RandomData(size, static_cast<uint32_t>(size) + 1);
            WriteFileBytes(dir.Native("clear"), clear);
            auto aes = MakeAES(type, keyLength, TIVMode::rand, TPaddingMode::PKCS7);
            aes->EncryptFileW(dir.File("clear"), dir.File("cipher"));
            const Bytes file = ReadFileBytes(dir.Native("cipher"));
            const Bytes key = TextBytes(aes->GetKey());
            const size_t ivLength = type == TAESType::atECB ? 0 : 16;
            ASSERT_GE(file.size(), ivLength);
            const Bytes iv(file.begin(), file.begin() + static_cast<ptrdiff_t>(ivLength));
            const Bytes body(file.begin() + static_cast<ptrdiff_t>(ivLength), file.end());
            EXPECT_EQ(Unpad(OpenSSLRun(false, type, key, iv, body)), clear) << size;
        }
    }
}

TEST_P(AESOpenSSL, OpenSSLOutputDecryptsWithDecryptFileW) {
    const TAESType type = GetParam();
    TempDir dir;
    for (TAESKeyLength keyLength : kKeyLengths) {
        for (size_t size : kSizes) {
            const Bytes clear = RandomData(size, static_cast<uint32_t>(size) + 2);
            // A random IV in front of the ciphertext...
            auto aes = MakeAES(type, keyLength, TIVMode::rand, TPaddingMode::PKCS7);
            const Bytes key = TextBytes(aes->GetKey());
            const Bytes iv = RandomData(16, static_cast<uint32_t>(size) + 3);
            Bytes file = type == TAESType::atECB ? Bytes() : iv;
            const Bytes body = OpenSSLRun(true, type, key, iv, Pad(clear));
            file.insert(file.end(), body.begin(), body.end());
            WriteFileBytes(dir.Native("cipher"), file);
            EXPECT_EQ(aes->DecryptFileW(dir.File("cipher"), dir.File("restored")), 0);
            EXPECT_EQ(ReadFileBytes(dir.Native("restored")), clear) << size;

            // ...or the IV text's bytes, with nothing in front.
            auto fixed = MakeAES(type, keyLength, TIVMode::userdefined, TPaddingMode::PKCS7);
            WriteFileBytes(dir.Native("cipher"),
                           OpenSSLRun(true, type, key, TextBytes(kIV), Pad(clear)));
            EXPECT_EQ(fixed->DecryptFileW(dir.File("cipher"), dir.File("restored")), 0);
            EXPECT_EQ(ReadFileBytes(dir.Native("restored")), clear) << size;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, AESOpenSSL,
                         ::testing::Values(TAESType::atECB, TAESType::atCBC, TAESType::atOFB,
                                           TAESType::atCTR),
                         [](const ::testing::TestParamInfo<TAESType>& info) {
                             return std::string(info.param == TAESType::atECB   ? "ECB"
                                                : info.param == TAESType::atCBC ? "CBC"
                                                : info.param == TAESType::atOFB ? "OFB"
                                                                                : "CTR");
                         });

TEST(AESOpenSSLCTR, UnpaddedCiphertextOfAnyLengthMatchesOpenSSL) {
    TempDir dir;
    auto aes = MakeAES(TAESType::atCTR, TAESKeyLength::kl256, TIVMode::userdefined,
                       TPaddingMode::nopadding);
    for (size_t size : {1, 15, 17, 160001}) {
        const Bytes clear = RandomData(size, 4);
        WriteFileBytes(
            dir.Native("cipher"),
            OpenSSLRun(true, TAESType::atCTR, TextBytes(aes->GetKey()), TextBytes(kIV), clear));
        EXPECT_EQ(aes->DecryptFileW(dir.File("cipher"), dir.File("restored")), 0);
        EXPECT_EQ(ReadFileBytes(dir.Native("restored")), clear) << size;
    }
}
