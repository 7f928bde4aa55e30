// ErrorCodeMessage: every rule of the message table, the prefix, the
// no-match text, the zero tail up to 2000 bytes and the allocation-failure path.
#include "engine/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/tests/seams/failure_seams.h"

namespace {
// One expected message. `rule` ties the row to a table entry so the test can check that every
// entry is reached.
struct Case {
    int rule;  // position of the rule that must match, 1-based
    // The three remainder rules are matched by codes that share their last two digits, such as -1,
    // -101 and -2147483601, which all have remainder -1 when divided by 100.
    ErrorCode code;
    const char* text;
};

// One row per listed code of every exact rule; the remainder rules (1 to 3)
// with codes ending in 01, 02 and 03 of several magnitudes.
const Case kCases[] = {
    {1, -1, "a pointer is NULL!"},
    {1, -101, "a pointer is NULL!"},
    {1, -201, "a pointer is NULL!"},
    {1, -1001, "a pointer is NULL!"},
    {1, -2147483601, "a pointer is NULL!"},
    {2, -2, "a malloc FAILS!"},
    {2, -102, "a malloc FAILS!"},
    {2, -202, "a malloc FAILS!"},
    {2, -1002, "a malloc FAILS!"},
    {2, -2147483602, "a malloc FAILS!"},
    {3, -3, "a file fails to open!"},
    {3, -103, "a file fails to open!"},
    {3, -203, "a file fails to open!"},
    {3, -1003, "a file fails to open!"},
    {3, -2147483603, "a file fails to open!"},
    {4, -4, "a is less than b in subtraction!"},
    {4, -911, "a is less than b in subtraction!"},
    {4, -411, "a is less than b in subtraction!"},
    {5, -5, "can't decrement a because a == 0!"},
    {5, -912, "can't decrement a because a == 0!"},
    {5, -412, "can't decrement a because a == 0!"},
    {6, -7, "division by zero !"},
    {7, -8, "a modulus is equal to zero!"},
    {8, -9, "in Montgomery, m' is not equal to -m^(-1) mod 2^16 !"},
    {8, -913, "in Montgomery, m' is not equal to -m^(-1) mod 2^16 !"},
    {8, -413, "in Montgomery, m' is not equal to -m^(-1) mod 2^16 !"},
    {9, -13, "the second operand is too little in division!"},
    {10, -14, "the divisor is greater than the dividend in division!"},
    {11, -15, "in Montgomery, the operands x and y are too big compared to m!"},
    {12, -18, "the string is not a base64 string"},
    {13, -19, "the string is not a base32 string"},
    {14, -100, "in SHA 2, the operands must be 32-bit elements or 64-bit elements!"},
    {15, -104, "SHA 2 versions are 256, 384 or 512!"},
    {16, -105, "in SHA 2, the message to hash is too long !"},
    {17, -106, "The HMAC is not the right one!"},
    {18, -1004,
     "the length of the output is not supported by these SHA-3 basic functions. Please use SHA3XOF "
     "instead."},
    {19, -1005,
     "the version is not supported by these SHA-3 Extendable-Output functions. Please use version "
     "= 256 or version = 512."},
    {20, -1006, "the rate is not the right !"},
    {21, -1007, "The HMAC is not the right one!"},
    {22, -300, "the length of the RSA modulus must be 2048, 3072 or 4096 ! \n"},
    {23, -304, "in RSA, the parameter e must be odd and 2^16 < e < 2^256"},
    {24, -307, "in RSA, the length of the seed is not good!"},
    {25, -309, "the generation of the provable primes fails"},
    {26, -310, "the generation of a random prime fails"},
    {27, -318, "in RSA, the message is too long!"},
    {28, -319, "in RSA, the message is too long!"},
    {29, -320, "in RSA, the message is too long!"},
    {30, -321, "in RSA, the message is too long!"},
    {31, -322, "in RSA, the message is too long!"},
    {32, -323, "in RSA, the message is too long!"},
    {33, -324, "in RSA, the message is too long!"},
    {34, -325, "in RSA, the message is too long!"},
    {35, -326, "in RSA, the message is too long!"},
    {36, -327, "in RSA, the message is too long!"},
    {37, -313, "in RSA OAEP, the label is too long!"},
    {38, -314, "in RSA OAEP, the decryption fails!"},
    {39, -315, "in RSA PSS, the encoding fails!"},
    {40, -316, "in RSA PSS, the signature is inconsistent!"},
    {41, -317, "in Convertchartointbase8_rsa, the length of M < len_m"},
    {42, -200, "in AES GCM, the tag is not the right one!"},
    {43, -10,
     "the gcd of a and mod is not 1 so it's impossible to compute the inverse of Mod(a, mod)"},
    {44, -400, "in Ed25519, the element of the field is too long!"},
    {45, -900, "in Ed511187, the element of the field is too long!"},
    {46, -11, "in Barrett reduction, the element x is too long!"},
    {47, -12, "the generation of random int fails!"},
    {48, -17, "the generation of random int 2 fails!"},
    {49, -16, "the input of HexaToChar is not hexa!"},
    {50, -404, "a is not modulo Modulo_Field25519!"},
    {51, -904, "a is not modulo Modulo_Field511187!"},
    {52, -405, "in Ed25519, P1.z == 0 or P2.z == 0!"},
    {53, -905, "in Ed511187, P1.z == 0 or P2.z == 0!"},
    {54, -406, "in Ed25519, P1 == P2!"},
    {55, -906, "in Ed511187, P1 == P2!"},
    {56, -407, "in Ed25519, the input is not a square!"},
    {57, -907, "in Ed511187, the input is not a square!"},
    {58, -408, "in Ed25519, the signature is not valid!"},
    {59, -908, "in Ed511187, the signature is not valid!"},
    {60, -409, "in Ed25519, in the current point, x*y != z*t"},
    {61, -910, "in Ed511187, the calculated point is not in the curve!"},
    {62, -500, "in Salsa, the input of the function has a bad length!"},
    {63, -600, "in SPECK, wordSizeBits and/or keySizeBytes are not supported by the algorithm!"},
    {64, -604, "in SPECK, the length of the key words must be wordSizeBits*keySizeBytes/16!"},
    {65, -605, "in SPECK, the length of the cipher must be a multiple of wordSizeBits/4!"},
    {66, -606, "in SPECK, the cipher text cannot be decrypted because the padding is not correct!"},
    {67, -607, "in SPECK, the mode must be ECB, CBC or OFB!"},
    {68, -608, "in SPECK, the blocks have not the right length!"},
    {69, -609,
     "in SPECK with no padding, the length of the clear text must be a multiple of wordSizeBits/4 "
     "bytes!"},
    {70, -700, "in ECIES 255-19, the length of the cipher must be a multiple of 16!"},
    {71, -800, "in ECIES 511-187, the length of the cipher must be a multiple of 16!"},
    {72, -204, "in AES, the length of the tag T must be < 128 bits!"},
    {73, -205, "in AES MAC, the tag is not the right one!"},
    {74, -206, "AES uses key size 128, 192 or 256 bits!"},
    {75, -207, "in AES, the cipher text must have a length multiple of 128 bits!"},
    {76, -212,
     "in AES with IV in cipher text, the cipher text must have a length minimum 16 bytes!"},
    {77, -208, "in AES, the cipher text cannot be decrypted because the padding is not correct!"},
    {78, -210, "in AES, the length of the block is not a multiple of 16!"},
    {79, -209, "in AES, the mode must be ECB, CBC, OFB CTR, MAC or GCM!"},
    {80, -211,
     "in AES with no padding, the length of the clear text must be a multiple of 16 bytes!"},
    {81, -1405, "In Argon2, the output is too short, must be >= 4!"},
    {82, -1406, "In Argon2, the state is a reused state!"},
    {83, -1409, "In Argon2, the memory must be >= 8!"},
    {84, -1410, "In Argon2, the memory is too much!"},
    {85, -1411, "In Argon2, the counter must be >= 1!"},
    {86, -1506, "In Blake2b, the state is a reused state!"},
    {87, -1513, "In Blake2b, the parameters are incorrect!"},
    {88, -1104, "In pbkdf2, the hash function should be sha2 or sha3!"},
    {89, -107, "sha-1 is supported only for signature verification and decryption"},
    {90, -1704,
     "The RFC 5480 recommends SHA-256 for p-256 curve, SHA-384 for p-384 curve and SHA-512 for "
     "p-521 curve."},
    {91, -914, "in a + b mod p256, a or b is greater than p256"},
    {92, -915, "in a - b mod p256, a or b is greater than p256"},
    {93, -916, "Try to invert 0"},
    {94, -917, "Try to affinify the infinite point"},
    {95, -918, "Try to compute dS with d >= p256"},
    {96, -919, "Try to compute r = a mod p256 with r >= 2^256"},
    {97, -920, "The public key is the infinity point in signature verification"},
    {98, -921, "The public key isn't on curve"},
    {99, -922, "nG != O"},
    {100, -923, "r not in [1; n - 1]"},
    {101, -924, "s not in [1; n - 1]"},
    {102, -925, "The verification fails!"},
    {103, -926, "The test fails!"},
    {104, -927, "The point has not the right format!"},
    {105, -928, "The supported curve are p-256, p-384 and p-521."},
};

// The size of the message buffer, which the comments here give as 2000 bytes. ErrorCodeMessage
// must fill all of it and nothing beyond.
constexpr size_t kOutput = kErrorMessageSize;
constexpr unsigned char kCanary = 0xA5;

// Calls ErrorCodeMessage into a canary-filled buffer one byte longer than the
// 2000 it must write, and returns the 2000 bytes written.
std::string MessageBytes(ErrorCode code) {
    // The one extra canary byte is the only place a write past the message size would show.
    std::vector<char> out(kOutput + 1, static_cast<char>(kCanary));
    ErrorCodeMessage(code, out.data());
    EXPECT_EQ(static_cast<unsigned char>(out[kOutput]), kCanary) << "wrote past 2000 bytes";
    return std::string(out.data(), kOutput);
}

// The text before the first zero, checking that every later byte is zero.
std::string MessageOf(ErrorCode code) {
    std::string bytes = MessageBytes(code);
    size_t end = bytes.find('\0');
    // With no zero byte in the buffer, the whole buffer is returned after the failed expectation,
    // so the caller's comparison still reports something.
    EXPECT_NE(end, std::string::npos) << "no terminating zero for " << code;
    if (end == std::string::npos)
        return bytes;
    // Every byte after the terminator must be zero, so the function clears the whole tail rather
    // than just ending the string.
    EXPECT_EQ(bytes.find_first_not_of('\0', end), std::string::npos)
        << "non-zero byte after the message of " << code;
    return bytes.substr(0, end);
}
}  // namespace

TEST(ErrorCodeMessage, EveryRuleOfTheTableGivesPrefixAndItsText) {
    std::set<int> rulesHit;
    for (const Case& c : kCases) {
        // The expected text always starts with "error : ", so a matched rule must add the prefix
        // exactly once.
        EXPECT_EQ(MessageOf(c.code), std::string("error : ") + c.text) << "code " << c.code;
        rulesHit.insert(c.rule);
    }
    // The rule numbers run 1 to 105, so 105 distinct numbers means every table entry was matched
    // by at least one code.
    EXPECT_EQ(rulesHit.size(), 105u);
}

TEST(ErrorCodeMessage, CodesNoRuleMatchesGiveUnknownErrorAlone) {
    // Non-negative codes never match a remainder rule; INT_MIN has remainder -48.
    for (ErrorCode code : {0, 1, 7, 101, 201, 300, INT_MAX, -6, -99, -213, -1000, INT_MIN}) {
        // Compared whole: an unknown code gets no "error : " prefix. Positive codes such as 101
        // and 201 have positive remainders and so match none of rules 1 to 3.
        EXPECT_EQ(MessageOf(code), "unknown error!") << "code " << code;
    }
}

TEST(ErrorCodeMessage, RsaModulusTextEndsWithBlankAndLineFeed) {
    std::string message = MessageOf(-300);
    ASSERT_GE(message.size(), 2u);
    // The expected text for -300 keeps its trailing blank and line feed, which the test checks
    // separately from the table.
    EXPECT_EQ(message.substr(message.size() - 2), " \n");
}

TEST(ErrorCodeMessage, LongestMessageIs123Characters) {
    size_t longest = 0;
    for (const Case& c : kCases) longest = std::max(longest, MessageOf(c.code).size());
    // MessageOf returns the prefix too, so 123 includes the eight characters of "error : ".
    EXPECT_EQ(longest, 123u);
    EXPECT_EQ(MessageOf(-1005).size(), 123u);
}

TEST(ErrorCodeMessage, OverwritesEveryByteOfAPreviousLongerMessage) {
    // The buffer is filled with 'x' and has no zero. The longest message is written first, then a
    // shorter one, so any byte the second call failed to clear would still hold message text.
    std::vector<char> out(kOutput, 'x');
    ErrorCodeMessage(-1005, out.data());
    ErrorCodeMessage(-12, out.data());
    EXPECT_STREQ(out.data(), "error : the generation of random int fails!");
    // ASSERT stops at the first stale byte, rather than reporting hundreds of them.
    for (size_t i = std::strlen(out.data()); i < kOutput; ++i) ASSERT_EQ(out[i], 0) << i;
}

TEST(ErrorCodeMessage, WithoutWorkBufferWritesUnknownErrorFromConstantStorage) {
    // Only the first allocation fails. Even though -12 has its own table entry, the expected
    // result is "unknown error!" followed by zeros to the end of the buffer.
    EngineAllocFailAfter(0);
    std::string bytes = MessageBytes(-12);
    // Allocation is restored before the checks run, so later tests are unaffected even if an
    // expectation fails.
    EngineAllocFailAfter(-1);
    EXPECT_STREQ(bytes.c_str(), "unknown error!");
    EXPECT_EQ(bytes.find_first_not_of('\0', std::strlen("unknown error!")), std::string::npos);
}

TEST(ErrorCodeMessage, NullOutputIsLeftAlone) {
    // A null output must simply return; nothing else is checked.
    ErrorCodeMessage(-12, nullptr);
}
