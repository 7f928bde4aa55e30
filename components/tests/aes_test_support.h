// Support shared by the TAESEncryption tests: seeded random bytes, text as
// one byte per character, a configured component, whole streams through it,
// and the code of the EKelvane an action raises.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "components/AESObj.h"
#include "runtime/Exception.h"
#include "runtime/Stream.h"
#include "runtime/UnicodeString.h"

using Bytes = std::vector<uint8_t>;

// n bytes from a generator seeded with seed, so a failure reproduces.
inline Bytes RandomData(size_t n, uint32_t seed) {
    std::mt19937 generator(seed);
    Bytes data(n);
    for (auto& b : data) b = static_cast<uint8_t>(generator());
    return data;
}

// One byte per character: the bytes of a key or IV text.
inline Bytes TextBytes(const UnicodeString& text) {
    return Bytes(text.begin(), text.end());
}

// A component with the key (key32 cut to the key length) and IV texts and
// the given modes.
inline std::unique_ptr<TAESEncryption> ConfiguredAES(const UnicodeString& key32,
                                                     const UnicodeString& iv, TAESType type,
                                                     TIVMode ivMode, TPaddingMode padding,
                                                     TAESKeyLength keyLength) {
    auto aes = std::make_unique<TAESEncryption>();
    aes->SetKeyLength(keyLength);
    aes->SetKey(key32.substr(0, static_cast<size_t>(aes->KeyLengthNum() / 8)));
    aes->SetAType(type);
    aes->SetIVMode(ivMode);
    aes->SetIV(iv);
    aes->SetPaddingMode(padding);
    return aes;
}

inline Bytes Contents(TMemoryStream& m) {
    return Bytes(m.Memory(), m.Memory() + m.GetSize());
}

inline void Load(TMemoryStream& m, const Bytes& data) {
    m.Write(data.data(), static_cast<int32_t>(data.size()));
}

inline Bytes StreamEncrypt(TAESEncryption& aes, const Bytes& clear) {
    TMemoryStream in, out;
    Load(in, clear);
    aes.EncryptStream(in, out);
    return Contents(out);
}

inline Bytes StreamDecrypt(TAESEncryption& aes, const Bytes& cipher, int32_t* result = nullptr) {
    TMemoryStream in, out;
    Load(in, cipher);
    const int32_t r = aes.DecryptStream(in, out);
    if (result != nullptr)
        *result = r;
    return Contents(out);
}

// The code of the EKelvane that action raises, or 1 when it raises none.
inline int32_t KelvaneCode(const std::function<void()>& action, UnicodeString* message = nullptr) {
    try {
        action();
    } catch (const EKelvane& e) {
        if (message != nullptr)
            *message = e.Message();
        return e.Code();
    }
    return 1;
}

// The same, the message as UTF-8.
inline int32_t KelvaneCode(const std::function<void()>& action, std::string* message) {
    UnicodeString text;
    const int32_t code = KelvaneCode(action, &text);
    if (code != 1)
        *message = UnicodeToUtf8Lenient(text);
    return code;
}
