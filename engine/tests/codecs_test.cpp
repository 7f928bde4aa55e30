// Text codecs: RFC 4648 vectors, the decoders' leniencies and rejections,
// allocation failures, round trips, agreement with independent references
// (OpenSSL's base64, bit-at-a-time encoders written here) and a fuzz pass.
#include "engine/codecs.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/tests/seams/failure_seams.h"
#include "engine/tests/test_support.h"

namespace {

using talvor::test::Bytes;
using talvor::test::BytesOf;
using talvor::test::RandomVector;
using Encoder = ErrorCode (*)(const uint8_t*, uint32_t, char*);
using Decoder = ErrorCode (*)(const char*, uint8_t*);

// Fill byte for the space past each output buffer; any byte found changed there means the code
// under test wrote beyond the size it was given.
constexpr uint8_t kCanary = 0xA5;
constexpr size_t kCanaryLength = 8;

// Expected text length for each encoder. Hex gives two characters per byte. Base32 rounds up to
// whole 5-byte groups of 8 characters, so n = 6 gives (6 + 4) / 5 * 8 = 16. Base64 and base64url
// round up to 3-byte groups of 4, so n = 4 gives 6 / 3 * 4 = 8.
size_t EncodedLength(Encoder encode, size_t n) {
    if (encode == CharToHexa)
        return 2 * n;
    if (encode == CharToBase32)
        return (n + 4) / 5 * 8;
    return (n + 2) / 3 * 4;
}

// Encodes into a buffer of exactly the stated size followed by a canary.
std::string Encode(Encoder encode, const Bytes& data) {
    const size_t size = EncodedLength(encode, data.size());
    // No room is left for a terminating zero, so an encoder that appends a NUL after its text
    // overwrites the first canary byte and fails the check below.
    std::vector<char> out(size + kCanaryLength, static_cast<char>(kCanary));
    EXPECT_EQ(encode(data.data(), static_cast<uint32_t>(data.size()), out.data()), kErrSuccess);
    for (size_t i = size; i < out.size(); ++i)
        EXPECT_EQ(static_cast<uint8_t>(out[i]), kCanary) << "overrun at " << i;
    // Only the stated `size` characters are returned, so the canary tail never takes part in the
    // comparison with the expected text.
    return std::string(out.data(), size);
}

// Result of one decode: the returned code and the output buffer, trimmed to the room the caller
// gave.
struct Decoded {
    ErrorCode code;
    Bytes bytes;  // the `room` bytes of the output, canary where not written
};

// Decodes into a canary-filled buffer of `room` bytes and checks that nothing
// was written beyond it.
Decoded Decode(Decoder decode, const std::string& text, size_t room) {
    // The decoders take no output length, so the canary tail is the only way these tests can
    // detect a write past the expected byte count.
    Bytes out(room + kCanaryLength, kCanary);
    const ErrorCode code = decode(text.c_str(), out.data());
    for (size_t i = room; i < out.size(); ++i)
        EXPECT_EQ(out[i], kCanary) << "overrun at " << i << " decoding " << text;
    // Trimming keeps unwritten bytes as 0xA5. This lets the rejection tests compare the whole
    // output with Bytes(16, kCanary) to show that nothing was written.
    out.resize(room);
    return {code, out};
}

// Bit-at-a-time reference encoder for base32 and base64 in their RFC form.
std::string ReferenceEncode(const Bytes& data, const std::string& alphabet, int bitsPerChar,
                            size_t groupChars) {
    // Builds the expected text straight from the definition. Example: "f" (0x66) with 6 bits per
    // character reads 011001 = 25 ('Z'), then 10 plus four zero bits = 32 ('g'), and is padded to
    // "Zg==".
    std::string out;
    const size_t totalBits = data.size() * 8;
    for (size_t bit = 0; bit < totalBits; bit += bitsPerChar) {
        unsigned value = 0;
        for (int j = 0; j < bitsPerChar; ++j) {
            const size_t b = bit + j;
            // Bits past the end of the data read as zero; this fills the low bits of the last
            // character.
            const unsigned set = b < totalBits ? (data[b / 8] >> (7 - b % 8)) & 1 : 0;
            value = value << 1 | set;
        }
        out += alphabet[value];
    }
    while (out.size() % groupChars != 0) out += '=';
    return out;
}

const std::string kBase32Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
const std::string kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// EVP_EncodeBlock writes 4 characters per 3 input bytes plus a terminating NUL, which is why one
// extra byte is allocated. Its return value excludes the NUL, so the string holds only the encoded
// text.
std::string OpenSslBase64(const Bytes& data) {
    std::vector<unsigned char> out(4 * ((data.size() + 2) / 3) + 1);
    const int n = EVP_EncodeBlock(out.data(), data.data(), static_cast<int>(data.size()));
    return std::string(reinterpret_cast<char*>(out.data()), static_cast<size_t>(n));
}

// Maps the two base64 characters that differ, '+' to '-' and '/' to '_', so an OpenSSL base64 text
// becomes the expected base64url text.
std::string UrlAlphabet(std::string base64) {
    for (char& c : base64) {
        if (c == '+')
            c = '-';
        if (c == '/')
            c = '_';
    }
    return base64;
}

// Independent hex reference; "%02X" gives two upper-case digits, and the 3-byte pair holds them
// plus snprintf's NUL.
std::string ReferenceHexa(const Bytes& data) {
    std::string out;
    char pair[3];
    for (uint8_t b : data) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        out += pair;
    }
    return out;
}

// Pairs an encoder with its decoder. Tests loop over these pairs for round trips, empty input and
// allocation failures.
struct Codec {
    const char* name;
    Encoder encode;
    Decoder decode;
};
const Codec kCodecs[] = {{"hexa", CharToHexa, HexaToChar},
                         {"base32", CharToBase32, Base32ToChar},
                         {"base64", CharToBase64, Base64ToChar},
                         {"base64url", CharToBase64url, Base64urlToChar}};

// Restores the allocation seam whatever a test does.
class AllocSeam {
  public:
    // From its use in this file, EngineAllocFailAfter(n) lets n allocations succeed and fails the
    // next, and -1 turns failures off. Resetting in the destructor keeps a failing assertion from
    // leaving allocation broken for later tests.
    ~AllocSeam() { EngineAllocFailAfter(-1); }
};

// RFC 4648 section 10 test vectors.
struct RfcVector {
    const char* data;
    const char* base16;
    const char* base32;
    // None of the RFC vectors contains a 6-bit value of 62 or 63, so this one text also serves as
    // the expected base64url text.
    const char* base64;
};
// The empty row checks that empty input gives empty text and that decoding it writes nothing into
// a zero-byte room.
const RfcVector kRfc4648[] = {
    {"", "", "", ""},
    {"f", "66", "MY======", "Zg=="},
    {"fo", "666F", "MZXQ====", "Zm8="},
    {"foo", "666F6F", "MZXW6===", "Zm9v"},
    {"foob", "666F6F62", "MZXW6YQ=", "Zm9vYg=="},
    {"fooba", "666F6F6261", "MZXW6YTB", "Zm9vYmE="},
    {"foobar", "666F6F626172", "MZXW6YTBOI======", "Zm9vYmFy"},
};

TEST(Codecs, Rfc4648VectorsEncode) {
    for (const auto& v : kRfc4648) {
        const Bytes data = BytesOf(v.data);
        EXPECT_EQ(Encode(CharToHexa, data), v.base16) << v.data;
        EXPECT_EQ(Encode(CharToBase32, data), v.base32) << v.data;
        EXPECT_EQ(Encode(CharToBase64, data), v.base64) << v.data;
        // Same expected text as base64, for the reason given at the vector fields.
        EXPECT_EQ(Encode(CharToBase64url, data), v.base64) << v.data;
    }
}

TEST(Codecs, Rfc4648VectorsDecode) {
    for (const auto& v : kRfc4648) {
        const Bytes data = BytesOf(v.data);
        const std::pair<Decoder, const char*> texts[] = {{HexaToChar, v.base16},
                                                         {Base32ToChar, v.base32},
                                                         {Base64ToChar, v.base64},
                                                         {Base64urlToChar, v.base64}};
        for (const auto& [decode, text] : texts) {
            // The room is exactly the decoded size, so a decoder writing even one extra byte
            // changes a canary byte.
            const Decoded d = Decode(decode, text, data.size());
            EXPECT_EQ(d.code, kErrSuccess) << text;
            EXPECT_EQ(d.bytes, data) << text;
        }
    }
}

TEST(Codecs, UrlAlphabetDiffersFromBase64) {
    const Bytes data{0xFB, 0xFF, 0xBF};
    // 0xFB 0xFF 0xBF splits into 111110 111111 111110 111111, which is 62, 63, 62, 63. These are
    // the only values whose characters differ between the two alphabets.
    EXPECT_EQ(Encode(CharToBase64, data), "+/+/");
    EXPECT_EQ(Encode(CharToBase64url, data), "-_-_");
    // 0xFB 0xFF gives 62, 63 and 111100 = 60 ('8'), then one '=': a padded case in the URL
    // alphabet.
    EXPECT_EQ(Encode(CharToBase64url, {0xFB, 0xFF}), "-_8=");
    EXPECT_EQ(Decode(Base64urlToChar, "-_-_", 3).bytes, data);
    EXPECT_EQ(Decode(Base64ToChar, "+/+/", 3).bytes, data);
}

TEST(Codecs, HexaIsUpperCaseAndDecodesBothCases) {
    const Bytes data{0x00, 0x9F, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(Encode(CharToHexa, data), "009FABCDEF");
    // The encoder writes upper case, but the decoder must accept lower case and mixed case for the
    // same bytes.
    EXPECT_EQ(Decode(HexaToChar, "009fabcdef", 5).bytes, data);
    EXPECT_EQ(Decode(HexaToChar, "009FaBcDeF", 5).bytes, data);
}

// Every length 0..64 and a few large ones: the encoders agree with the
// references and every decoder gives back the bytes.
TEST(Codecs, RoundTripsAndReferenceAgreement) {
    // A fixed seed makes a failing length and its data reproducible.
    std::mt19937 rng(20240601);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 64; ++n) lengths.push_back(n);
    // Beyond 0 to 64, which cover every remainder modulo 3 and 5, these large sizes check that
    // long inputs are handled whole. For example 1000003 leaves 1 byte over a 3-byte group and 3
    // over a 5-byte group.
    for (size_t n : {1000u, 4097u, 65536u, 1000003u}) lengths.push_back(n);
    for (size_t n : lengths) {
        const Bytes data = RandomVector(rng, n);
        const std::string base64 = Encode(CharToBase64, data);
        EXPECT_EQ(Encode(CharToHexa, data), ReferenceHexa(data)) << n;
        EXPECT_EQ(Encode(CharToBase32, data), ReferenceEncode(data, kBase32Alphabet, 5, 8)) << n;
        EXPECT_EQ(base64, OpenSslBase64(data)) << n;
        EXPECT_EQ(base64, ReferenceEncode(data, kBase64Alphabet, 6, 4)) << n;
        EXPECT_EQ(Encode(CharToBase64url, data), UrlAlphabet(OpenSslBase64(data))) << n;
        for (const auto& codec : kCodecs) {
            // Each decoder gets exactly n bytes of room, so a round trip also checks for overruns
            // at every length.
            const Decoded d = Decode(codec.decode, Encode(codec.encode, data), n);
            EXPECT_EQ(d.code, kErrSuccess) << codec.name << " " << n;
            EXPECT_TRUE(d.bytes == data) << codec.name << " " << n;
        }
    }
}

// OpenSSL decodes what our encoder writes, and ours decodes what it writes.
TEST(Codecs, Base64DecodeAgreesWithOpenSsl) {
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        const Bytes data = RandomVector(rng, rng() % 100);
        const std::string text = OpenSslBase64(data);
        EXPECT_EQ(Decode(Base64ToChar, text, data.size()).bytes, data);
        // Room for every 4 characters as 3 bytes, plus one spare byte.
        std::vector<unsigned char> decoded(text.size() / 4 * 3 + 1);
        const int n =
            EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
        // EVP_DecodeBlock counts whole groups and does not subtract padding, so it can report more
        // bytes than the data holds. Only the first data.size() bytes are compared.
        ASSERT_GE(n, static_cast<int>(data.size()));
        EXPECT_TRUE(std::equal(data.begin(), data.end(), decoded.begin()));
    }
}

TEST(Codecs, EmptyInputWritesNothingAndAllocatesNothing) {
    AllocSeam seam;
    // With the first allocation set to fail, success on zero-length input shows the encoders
    // allocate nothing then. The untouched canary shows they also write nothing, not even a NUL.
    EngineAllocFailAfter(0);
    for (const auto& codec : kCodecs) {
        char out[kCanaryLength];
        std::memset(out, kCanary, sizeof out);
        EXPECT_EQ(codec.encode(nullptr, 0, out), kErrSuccess) << codec.name;
        for (char c : out) EXPECT_EQ(static_cast<uint8_t>(c), kCanary) << codec.name;
    }
    EngineAllocFailAfter(-1);
    for (const auto& codec : kCodecs) {
        // Every character in these texts is one the decoders drop: blanks, CR, LF, tab, '!' and
        // bytes with the high bit set. All must decode to zero bytes into zero room.
        for (const char* text : {"", " ", "\r\n\t  \x80\xFF!"}) {
            EXPECT_EQ(Decode(codec.decode, text, 0).code, kErrSuccess) << codec.name;
        }
    }
}

TEST(Codecs, HexaSkipsNonDigitsAndAcceptsAnOddDigit) {
    struct Case {
        const char* text;
        Bytes bytes;
    };
    // Non-hex characters are skipped anywhere, even between two digits of one byte. An odd final
    // digit becomes a high nibble, so "ABC" gives 0xAB, 0xC0. In "0x1g2:Z" only 0, 1 and 2 count,
    // giving 0x01, 0x20.
    const Case cases[] = {
        {"ABC", {0xAB, 0xC0}},
        {"A1 B2-c3", {0xA1, 0xB2, 0xC3}},
        {"A 1", {0xA1}},  // a separator between the two digits of one byte
        {"0x1g2:Z", {0x01, 0x20}},
        {"xyz", {}},
        {"\x80\xFF"
         "F",
         {0xF0}},
    };
    for (const auto& c : cases) {
        const Decoded d = Decode(HexaToChar, c.text, c.bytes.size());
        EXPECT_EQ(d.code, kErrSuccess) << c.text;
        EXPECT_EQ(d.bytes, c.bytes) << c.text;
    }
}

// Texts the group decoders accept beyond a strict RFC decoder, and what they
// give for them.
TEST(Codecs, GroupDecoderLeniencies) {
    struct Case {
        Decoder decode;
        const char* text;
        Bytes bytes;
    };
    const Case cases[] = {
        // Blanks anywhere, CR LF line breaks, bytes with the high bit set and "!".
        {Base64ToChar, " Zm9v\r\nYmFy\r\n", BytesOf("foobar")},
        {Base64ToChar, "Z\tm!9\x80v\xFFY\x01mE=", BytesOf("fooba")},
        {Base32ToChar, "MZXW 6YTB\r\nOI== ====", BytesOf("foobar")},
        {Base64urlToChar, "-_\n8=", {0xFB, 0xFF}},
        // In range but outside the alphabet: decodes as 0.
        {Base64ToChar, "-_AA", {0, 0, 0}},
        {Base64ToChar, ".A==", {0}},
        {Base64urlToChar, "+/AA", {0, 0, 0}},
        {Base32ToChar, "0189+/AA", {0, 0, 0, 0, 0}},
        {Base64ToChar, "QQ==QUI=", {0x41, 0x00, 0x00, 0x41, 0x42}},  // "=" before the end
        // The last group's byte count follows from the "=" tests alone.
        {Base32ToChar, "MZXW6y==", BytesOf("foo")},  // sixth character not looked at
        {Base32ToChar, "MZXW6===", BytesOf("foo")},
        {Base32ToChar, "MY======", BytesOf("f")},
        {Base32ToChar, "MYa=====", BytesOf("f")},   // third character not looked at
        {Base32ToChar, "MZXQ=a==", BytesOf("fo")},  // the third last is never examined
        {Base32ToChar, "MZX=====", BytesOf("f")},   // a run of 5 counts as 6
        {Base32ToChar, "M=======", {0x60}},         // a run of 7 counts as 6
        {Base64ToChar, "Q===", {0x40}},             // a run of 3 counts as 2
        {Base64ToChar, "====", {0x00}},
        // Completing bits are not checked.
        {Base64ToChar, "QR==", {0x41}},
        {Base64ToChar, "QUJ=", {0x41, 0x42}},
        {Base32ToChar, "MZ======", BytesOf("f")},
    };
    for (const auto& c : cases) {
        // The room equals the expected byte count, so a decoder writing past what the case lists
        // fails the canary check.
        const Decoded d = Decode(c.decode, c.text, c.bytes.size());
        EXPECT_EQ(d.code, kErrSuccess) << c.text;
        EXPECT_EQ(d.bytes, c.bytes) << c.text;
    }
}

TEST(Codecs, GroupDecoderRejections) {
    struct Case {
        Decoder decode;
        const char* text;
        ErrorCode code;
    };
    const Case cases[] = {
        {Base32ToChar, "mzxw6ytb", kErrBase32},          // lower case
        {Base32ToChar, "MZXW6YT[", kErrBase32},          // just above "Z"
        {Base32ToChar, "MZXW6YT", kErrBase32},           // 7 characters
        {Base32ToChar, "MZXW6YTBO", kErrBase32},         // 9 characters
        {Base32ToChar, "MZXW6YTBOI====a=", kErrBase32},  // used character of the last group
        {Base32ToChar, "MZXW6YTbOI======", kErrBase32},  // a group before the last
        {Base64ToChar, "Zm9", kErrBase64},
        {Base64ToChar, "Zm9vY", kErrBase64},
        {Base64ToChar, "Zm9{", kErrBase64},
        {Base64ToChar, "QU~=", kErrBase64},
        {Base64ToChar, "Zm9~Zm9v", kErrBase64},
        {Base64urlToChar, "Zm9vY", kErrBase64},
        {Base64urlToChar, "Zm|v", kErrBase64},
    };
    for (const auto& c : cases) {
        // Sixteen bytes is more than any of these texts could decode to. Requiring all sixteen to
        // stay canary shows a rejected text writes no output at all, not even a partial prefix.
        const Decoded d = Decode(c.decode, c.text, 16);
        EXPECT_EQ(d.code, c.code) << c.text;
        EXPECT_EQ(d.bytes, Bytes(16, kCanary)) << c.text << ": output written on failure";
    }
}

TEST(Codecs, EncodersReportAllocationFailureAndLeaveOutputUntouched) {
    AllocSeam seam;
    const Bytes data = BytesOf("foobar");
    for (const auto& codec : kCodecs) {
        // The buffer is far larger than "foobar" encodes to. Any write before the failed
        // allocation would show up as a changed canary byte.
        std::vector<char> out(32, static_cast<char>(kCanary));
        EngineAllocFailAfter(0);
        EXPECT_EQ(codec.encode(data.data(), static_cast<uint32_t>(data.size()), out.data()),
                  kErrCodecMalloc)
            << codec.name;
        EngineAllocFailAfter(-1);
        for (char c : out) EXPECT_EQ(static_cast<uint8_t>(c), kCanary) << codec.name;
    }
}

// A group decoder takes three blocks: its copy, the stripping temporary and
// its output; each refusal gives -2 and leaves the output untouched.
TEST(Codecs, DecodersReportAllocationFailureAndLeaveOutputUntouched) {
    AllocSeam seam;
    const std::pair<Decoder, const char*> cases[] = {
        {Base32ToChar, "MZXW6YTBOI======"},
        {Base64ToChar, "Zm9vYmFy"},
        {Base64urlToChar, "Zm9vYmFy"},
    };
    for (const auto& [decode, text] : cases) {
        // Fails the first, second, then third allocation in turn. Each case must return
        // kErrCodecMalloc and leave the output unwritten.
        for (int successes = 0; successes < 3; ++successes) {
            Bytes out(16, kCanary);
            EngineAllocFailAfter(successes);
            EXPECT_EQ(decode(text, out.data()), kErrCodecMalloc) << text << " " << successes;
            EngineAllocFailAfter(-1);
            EXPECT_EQ(out, Bytes(16, kCanary)) << text << " " << successes;
        }
        // Allowing three successes lets the decode finish, which shows three allocations are
        // enough. Six bytes of room hold "foobar", the decoded form of each text.
        EngineAllocFailAfter(3);
        Bytes out(6);
        EXPECT_EQ(decode(text, out.data()), kErrSuccess) << text;
    }
    // Left failing on purpose: HexaToChar must still succeed. The AllocSeam destructor turns
    // failures back off when the test ends.
    EngineAllocFailAfter(0);
    uint8_t out[2] = {kCanary, kCanary};
    EXPECT_EQ(HexaToChar("AB", out), kErrSuccess);  // allocates nothing
    EXPECT_EQ(out[0], 0xAB);
}

TEST(Codecs, StripBlanksKeepsNonBlanksAndClearsTheOldText) {
    char destination[16];
    std::memcpy(destination, "0123456789ABCDE", 16);
    // The dropped bytes are space, tab, CR, LF, '!', 0x80 and 0xFF. 0x7F is above '!' and has no
    // high bit set, so it is kept.
    EXPECT_EQ(StripBlanks(" a\tb\r\nc!\x80\xFF"
                          "d\x7F",
                          destination),
              kErrSuccess);
    EXPECT_STREQ(destination, "abcd\x7F");
    // "abcd\x7F" ends at index 5. Indices 6 to 14, which held the old digits, must also be zeroed,
    // so the old text is cleared and not just terminated.
    for (size_t i = 6; i < 15; ++i) EXPECT_EQ(destination[i], '\0') << i;

    char inPlace[] = "A B\r\nC";
    // Source and destination may be the same buffer.
    EXPECT_EQ(StripBlanks(inPlace, inPlace), kErrSuccess);
    EXPECT_STREQ(inPlace, "ABC");
}

TEST(Codecs, StripBlanksAllocationFailureLeavesDestinationUntouched) {
    AllocSeam seam;
    char destination[] = "old text";
    EngineAllocFailAfter(0);
    // Failing the first allocation must leave the destination exactly as it was, zero terminator
    // included.
    EXPECT_EQ(StripBlanks("a b", destination), kErrCodecMalloc);
    EngineAllocFailAfter(-1);
    EXPECT_STREQ(destination, "old text");
}

// Independent model of a group decoder's rules, for the fuzz comparison.
struct ModelResult {
    ErrorCode code;
    Bytes bytes;
};

// Independent model of the group decoders used by the fuzz test. It strips blanks, checks group
// length, finds the last group's byte count from its '=' positions, then decodes bit by bit. It
// returns the error and no bytes for a bad length or a character above `highest`.
ModelResult ModelDecode(const std::string& text, const std::string& alphabet, int bits,
                        size_t groupChars, char highest, ErrorCode error) {
    std::string s;
    // As a signed char, each byte of 0x80 or more is negative. This one test therefore drops
    // space, '!', control characters and high-bit bytes.
    for (char c : text)
        if (static_cast<signed char>(c) > 0x21)
            s += c;
    if (s.empty())
        return {kErrSuccess, {}};
    // A stripped length that is not a whole number of groups is rejected; 7 or 9 base32
    // characters, for example.
    if (s.size() % groupChars != 0)
        return {error, {}};
    // Characters per byte count of the last group, whole group first.
    const std::vector<size_t> usedFor =
        groupChars == 8 ? std::vector<size_t>{2, 4, 5, 7, 8} : std::vector<size_t>{2, 3, 4};
    const std::string last = s.substr(s.size() - groupChars);
    size_t lastBytes = 1;
    // Picks the largest b whose last data character (position usedFor[b - 1] - 1) is not '='. Only
    // those positions are looked at. For "MZX=====", positions 7, 6, 4 and 3 are all '=', so the
    // loop ends with 1 byte; a run of five thus counts as six.
    for (size_t b = usedFor.size(); b > 1; --b) {
        if (last[usedFor[b - 1] - 1] != '=') {
            lastBytes = b;
            break;
        }
    }
    Bytes out;
    const size_t groups = s.size() / groupChars;
    for (size_t g = 0; g < groups; ++g) {
        // Groups before the last always use every character. The last group uses only the
        // characters its byte count needs, so its other characters are never range-checked:
        // "MZXW6y==" decodes while "MZXW6YTBOI====a=" does not.
        const size_t used = g + 1 < groups ? groupChars : usedFor[lastBytes - 1];
        unsigned accumulator = 0;
        int held = 0;
        for (size_t c = 0; c < used; ++c) {
            const char ch = s[g * groupChars + c];
            // Only characters above `highest` ('Z' for base32, 'z' for both base64 forms) are
            // errors. A character at or below it that is not in the alphabet counts as 0, as '='
            // does inside "M=======": 01100 00000 gives 0x60.
            if (static_cast<unsigned char>(ch) > static_cast<unsigned char>(highest))
                return {error, {}};
            const size_t pos = alphabet.find(ch);
            // Appends the character's bits at the bottom of the accumulator.
            accumulator = accumulator << bits | (pos == std::string::npos ? 0 : pos);
            held += bits;
            if (held >= 8) {
                held -= 8;
                out.push_back(static_cast<uint8_t>(accumulator >> held));
                // Keeps only the bits not yet written. Bits left when the group ends are dropped,
                // because the accumulator restarts for each group. So "QR==" gives 0x41 and the
                // spare 0001 is ignored.
                accumulator &= (1u << held) - 1;
            }
        }
    }
    return {kErrSuccess, out};
}

// Random texts of random bytes: under the asan preset no decoder reads or
// writes outside the text or an output of exactly the model's size, and every
// decoder gives what the model gives.
TEST(Codecs, FuzzDecodersAgainstModel) {
    std::mt19937 rng(424242);
    // Alphabet edges, padding, blanks and '!', plus characters just past each range ('[', '{',
    // '~', 0x7F) and high-bit bytes: the cases where decoder and model are most likely to diverge.
    const std::string interesting = "AZaz09+/-_==== \r\n\t![{~\x7F\x80\xFF";
    const std::string urlAlphabet = UrlAlphabet(kBase64Alphabet);
    for (int round = 0; round < 4000; ++round) {
        // Half the rounds mutate a valid text (to reach the decoding paths),
        // half are random bytes.
        std::string source;
        // Even rounds start from a valid encoding, base32 on every fourth round and base64
        // otherwise, then change up to two characters.
        if (round % 2 == 0) {
            const Bytes data = RandomVector(rng, rng() % 24);
            source = round % 4 == 0 ? ReferenceEncode(data, kBase32Alphabet, 5, 8)
                                    : ReferenceEncode(data, kBase64Alphabet, 6, 4);
            for (unsigned edits = rng() % 3; edits > 0 && !source.empty(); --edits)
                source[rng() % source.size()] = interesting[rng() % interesting.size()];
        } else {
            // Random bytes are drawn from 1 to 255, so no NUL can cut the text short.
            for (size_t i = rng() % 40; i > 0; --i)
                source += rng() % 2 ? static_cast<char>(1 + rng() % 255)
                                    : interesting[rng() % interesting.size()];
        }
        // An exact-size copy, so that a read past the NUL is caught.
        std::unique_ptr<char[]> text(new char[source.size() + 1]);
        std::memcpy(text.get(), source.c_str(), source.size() + 1);
        const std::string s(text.get());

        const ModelResult models[] = {
            ModelDecode(s, kBase32Alphabet, 5, 8, 'Z', kErrBase32),
            ModelDecode(s, kBase64Alphabet, 6, 4, 'z', kErrBase64),
            ModelDecode(s, urlAlphabet, 6, 4, 'z', kErrBase64),
        };
        const Decoder decoders[] = {Base32ToChar, Base64ToChar, Base64urlToChar};
        for (size_t i = 0; i < 3; ++i) {
            // The output holds exactly the model's byte count, which is zero on error. A decoder
            // writing more, or writing anything on failure, goes out of bounds, and the asan build
            // catches that.
            const size_t size = models[i].bytes.size();
            std::unique_ptr<uint8_t[]> out(new uint8_t[size]);
            // A wrong code stops the test at once, with the decoder index and the text in the
            // message.
            ASSERT_EQ(decoders[i](text.get(), out.get()), models[i].code) << i << " " << s;
            if (models[i].code == kErrSuccess) {
                EXPECT_TRUE(std::equal(out.get(), out.get() + size, models[i].bytes.begin()))
                    << i << " " << s;
            }
        }

        size_t digits = 0;
        for (char c : s) digits += std::isxdigit(static_cast<unsigned char>(c)) ? 1 : 0;
        // One byte per two hex digits, rounded up for an odd final digit. HexaToChar must succeed
        // on any text, since it skips every character that is not a digit.
        std::unique_ptr<uint8_t[]> hexOut(new uint8_t[(digits + 1) / 2]);
        EXPECT_EQ(HexaToChar(text.get(), hexOut.get()), kErrSuccess);
    }
}

}  // namespace
