// Test support: OpenSSL's AES in ECB, CBC, OFB and CTR as the differential
// oracle (with test_support.h, whose seeded random bytes make a failure
// reproduce).
#ifndef TALVOR_ENGINE_TESTS_AES_ORACLE_H
#define TALVOR_ENGINE_TESTS_AES_ORACLE_H

#include <openssl/evp.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "engine/modes.h"
#include "engine/tests/test_support.h"

namespace talvor::test {

inline const EVP_CIPHER* OracleCipher(int32_t keyBits, AESMode mode) {
    switch (mode * 1000 + keyBits) {
        case kModeECB * 1000 + 128:
            return EVP_aes_128_ecb();
        case kModeECB * 1000 + 192:
            return EVP_aes_192_ecb();
        case kModeECB * 1000 + 256:
            return EVP_aes_256_ecb();
        case kModeCBC * 1000 + 128:
            return EVP_aes_128_cbc();
        case kModeCBC * 1000 + 192:
            return EVP_aes_192_cbc();
        case kModeCBC * 1000 + 256:
            return EVP_aes_256_cbc();
        case kModeOFB * 1000 + 128:
            return EVP_aes_128_ofb();
        case kModeOFB * 1000 + 192:
            return EVP_aes_192_ofb();
        case kModeOFB * 1000 + 256:
            return EVP_aes_256_ofb();
        case kModeCTR * 1000 + 128:
            return EVP_aes_128_ctr();
        case kModeCTR * 1000 + 192:
            return EVP_aes_192_ctr();
        case kModeCTR * 1000 + 256:
            return EVP_aes_256_ctr();
        default:
            throw std::invalid_argument("no oracle cipher");
    }
}

// PKCS#7 to a 16-byte block: always 1..16 bytes of value n appended.
inline std::vector<uint8_t> Pkcs7Pad(std::vector<uint8_t> data) {
    const size_t n = 16 - data.size() % 16;
    data.insert(data.end(), n, static_cast<uint8_t>(n));
    return data;
}

// The mode run over `data` (whole blocks in ECB and CBC); padding is the
// caller's, so every mode pads alike, the padding block going through the mode.
inline std::vector<uint8_t> OracleCrypt(bool encrypt, int32_t keyBits, AESMode mode,
                                        const uint8_t* key, const uint8_t* iv,
                                        const std::vector<uint8_t>& data) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::vector<uint8_t> out(data.size() + 16);
    int produced = 0;
    int finished = 0;
    bool ok = EVP_CipherInit_ex(ctx, OracleCipher(keyBits, mode), nullptr, key,
                                mode == kModeECB ? nullptr : iv, encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
              EVP_CipherUpdate(ctx, out.data(), &produced, data.data(),
                               static_cast<int>(data.size())) == 1 &&
              EVP_CipherFinal_ex(ctx, out.data() + produced, &finished) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        throw std::runtime_error("OpenSSL cipher failed");
    out.resize(static_cast<size_t>(produced + finished));
    return out;
}

}  // namespace talvor::test

#endif
