// Text codecs: hexadecimal, base32, base64 and base64url (RFC 4648) with the
// decoders' blank stripping. Work buffers come from the allocation shim and are
// wiped before release, since the texts are often keys.
#include "engine/codecs.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "engine/alloc.h"

namespace {

constexpr char kBase32Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kBase64urlAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr char kPad = '=';
constexpr int kBitsPerByte = 8;

// A base32 or base64 variant: groups of groupBytes bytes written as groupChars
// characters of bitsPerChar bits each.
struct GroupCodec {
    const char* alphabet;
    size_t alphabetSize;
    size_t groupBytes;
    size_t groupChars;
    int bitsPerChar;
    unsigned char highestChar;  // last entry of the decode table
    ErrorCode notThisFormat;
};

constexpr GroupCodec kBase32{kBase32Alphabet, 32, 5, 8, 5, 'Z', kErrBase32};
constexpr GroupCodec kBase64{kBase64Alphabet, 64, 3, 4, 6, 'z', kErrBase64};
constexpr GroupCodec kBase64url{kBase64urlAlphabet, 64, 3, 4, 6, 'z', kErrBase64};
static_assert(sizeof kBase32Alphabet - 1 == 32 && sizeof kBase64Alphabet - 1 == 64 &&
              sizeof kBase64urlAlphabet - 1 == 64);

// A zero-filled block from the shim, wiped and released on every exit.
class WorkBuffer {
  public:
    explicit WorkBuffer(size_t size)
        : data_(static_cast<unsigned char*>(EngineAllocZero(size))), size_(size) {}
    ~WorkBuffer() {
        if (data_ != nullptr)
            SecureWipe(data_, size_);
        EngineFree(data_);
    }
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;

    bool Failed() const { return data_ == nullptr; }
    unsigned char* Bytes() { return data_; }
    char* Chars() { return reinterpret_cast<char*>(data_); }

  private:
    unsigned char* data_;
    size_t size_;
};

// Blanks are the bytes at most 0x21 read as signed: controls, space, "!" and
// every byte with the high bit set.
bool IsBlank(char c) {
    return static_cast<signed char>(c) <= 0x21;
}

char HexDigit(unsigned value) {
    return static_cast<char>(value < 10 ? 0x30 + value : 0x41 + value - 10);
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

size_t CharsForBytes(const GroupCodec& codec, size_t bytes) {
    return (bytes * kBitsPerByte + codec.bitsPerChar - 1) / codec.bitsPerChar;
}

size_t EncodedLength(const GroupCodec& codec, size_t n) {
    return (n + codec.groupBytes - 1) / codec.groupBytes * codec.groupChars;
}

ErrorCode EncodeGroups(const GroupCodec& codec, const uint8_t* bytes, uint32_t n, char* output) {
    if (n == 0)
        return kErrSuccess;
    const size_t size = EncodedLength(codec, n);
    WorkBuffer text(size);
    if (text.Failed())
        return kErrCodecMalloc;

    const unsigned mask = (1u << codec.bitsPerChar) - 1;
    char* out = text.Chars();
    for (size_t start = 0; start < n; start += codec.groupBytes) {
        const size_t taken = n - start < codec.groupBytes ? n - start : codec.groupBytes;
        // The group's bits, most significant first; missing bytes are zero.
        uint64_t bits = 0;
        for (size_t j = 0; j < codec.groupBytes; ++j)
            bits = bits << kBitsPerByte | (j < taken ? bytes[start + j] : 0u);
        const size_t used = CharsForBytes(codec, taken);
        for (size_t c = 0; c < codec.groupChars; ++c) {
            const int shift = codec.bitsPerChar * static_cast<int>(codec.groupChars - 1 - c);
            *out++ = c < used ? codec.alphabet[(bits >> shift) & mask] : kPad;
        }
    }
    std::memcpy(output, text.Bytes(), size);
    return kErrSuccess;
}

// Bytes of the last group, from the "=" tests alone: the group holds b bytes
// when the last character that b bytes need is not "=", tried from a whole
// group down; one byte when every test finds "=".
size_t LastGroupBytes(const GroupCodec& codec, const unsigned char* group) {
    for (size_t b = codec.groupBytes; b > 1; --b)
        if (group[CharsForBytes(codec, b) - 1] != kPad)
            return b;
    return 1;
}

// Decodes the first `used` characters of a group into `bytes` bytes; false
// when a used character lies above the decode table.
bool DecodeGroup(const GroupCodec& codec, const uint8_t* table, const unsigned char* group,
                 size_t used, size_t bytes, unsigned char* out) {
    uint64_t bits = 0;
    for (size_t c = 0; c < codec.groupChars; ++c) {
        unsigned value = 0;
        if (c < used) {
            if (group[c] > codec.highestChar)
                return false;
            value = table[group[c]];
        }
        bits = bits << codec.bitsPerChar | value;
    }
    const size_t groupBits = codec.groupBytes * kBitsPerByte;
    for (size_t j = 0; j < bytes; ++j)
        out[j] = static_cast<unsigned char>(bits >> (groupBits - kBitsPerByte * (j + 1)));
    return true;
}

ErrorCode DecodeGroups(const GroupCodec& codec, const char* text, uint8_t* output) {
    WorkBuffer copy(std::strlen(text) + 1);
    if (copy.Failed())
        return kErrCodecMalloc;
    if (StripBlanks(text, copy.Chars()) != kErrSuccess)
        return kErrCodecMalloc;

    const size_t m = std::strlen(copy.Chars());
    if (m == 0)
        return kErrSuccess;
    if (m % codec.groupChars != 0)
        return codec.notThisFormat;

    // Rebuilt on every call: characters in range but outside the alphabet stay 0.
    std::array<uint8_t, 'z' + 1> table{};
    for (size_t v = 0; v < codec.alphabetSize; ++v)
        table[static_cast<unsigned char>(codec.alphabet[v])] = static_cast<uint8_t>(v);

    const unsigned char* chars = copy.Bytes();
    const size_t groups = m / codec.groupChars;
    const unsigned char* lastGroup = chars + m - codec.groupChars;
    const size_t lastBytes = LastGroupBytes(codec, lastGroup);
    const size_t size = (groups - 1) * codec.groupBytes + lastBytes;
    WorkBuffer decoded(size);
    if (decoded.Failed())
        return kErrCodecMalloc;

    unsigned char* out = decoded.Bytes();
    for (size_t g = 0; g + 1 < groups; ++g) {
        if (!DecodeGroup(codec, table.data(), chars + g * codec.groupChars, codec.groupChars,
                         codec.groupBytes, out + g * codec.groupBytes))
            return codec.notThisFormat;
    }
    if (!DecodeGroup(codec, table.data(), lastGroup, CharsForBytes(codec, lastBytes), lastBytes,
                     out + (groups - 1) * codec.groupBytes))
        return codec.notThisFormat;

    std::memcpy(output, decoded.Bytes(), size);
    return kErrSuccess;
}

}  // namespace

extern "C" ErrorCode CharToHexa(const uint8_t* bytes, uint32_t n, char* output) {
    if (n == 0)
        return kErrSuccess;
    const size_t size = 2 * static_cast<size_t>(n);
    WorkBuffer text(size);
    if (text.Failed())
        return kErrCodecMalloc;
    char* out = text.Chars();
    for (uint32_t i = 0; i < n; ++i) {
        *out++ = HexDigit(bytes[i] >> 4);
        *out++ = HexDigit(bytes[i] & 0x0F);
    }
    std::memcpy(output, text.Bytes(), size);
    return kErrSuccess;
}

extern "C" ErrorCode CharToBase32(const uint8_t* bytes, uint32_t n, char* output) {
    return EncodeGroups(kBase32, bytes, n, output);
}

extern "C" ErrorCode CharToBase64(const uint8_t* bytes, uint32_t n, char* output) {
    return EncodeGroups(kBase64, bytes, n, output);
}

extern "C" ErrorCode CharToBase64url(const uint8_t* bytes, uint32_t n, char* output) {
    return EncodeGroups(kBase64url, bytes, n, output);
}

extern "C" ErrorCode HexaToChar(const char* text, uint8_t* output) {
    const size_t length = std::strlen(text);
    size_t position = 0;
    bool highHalfPending = false;
    for (size_t i = 0; i < length; ++i) {
        const int value = HexDigitValue(text[i]);
        if (value < 0)
            continue;
        if (!highHalfPending) {
            output[position] = static_cast<uint8_t>(value << 4);
        } else {
            output[position] = static_cast<uint8_t>(output[position] + value);
            ++position;
        }
        highHalfPending = !highHalfPending;
    }
    return kErrSuccess;
}

extern "C" ErrorCode Base32ToChar(const char* text, uint8_t* output) {
    return DecodeGroups(kBase32, text, output);
}

extern "C" ErrorCode Base64ToChar(const char* text, uint8_t* output) {
    return DecodeGroups(kBase64, text, output);
}

extern "C" ErrorCode Base64urlToChar(const char* text, uint8_t* output) {
    return DecodeGroups(kBase64url, text, output);
}

extern "C" ErrorCode StripBlanks(const char* source, char* destination) {
    const size_t length = std::strlen(source);
    WorkBuffer kept(length + 1);
    if (kept.Failed())
        return kErrCodecMalloc;
    size_t k = 0;
    for (size_t i = 0; i < length; ++i)
        if (!IsBlank(source[i]))
            kept.Chars()[k++] = source[i];
    std::memset(destination, 0, std::strlen(destination));
    std::memcpy(destination, kept.Bytes(), k);
    destination[k] = '\0';
    return kErrSuccess;  // `kept` is wiped before its release
}
