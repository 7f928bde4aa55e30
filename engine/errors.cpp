// The message table of the engine's status codes and ErrorCodeMessage.
// The table is shared with sibling libraries, so it names algorithms this
// engine does not contain; its order is significant (first match wins).
#include "engine/errors.h"

#include <cstring>

#include "engine/alloc.h"

namespace {
// Prepended to every message the table supplies; an unknown code loses it, because the buffer is
// cleared before "unknown error!" is written.
constexpr char kPrefix[] = "error : ";
// Shared with WriteUnknown, whose copy takes sizeof kUnknown and so includes the terminating zero.
constexpr char kUnknown[] = "unknown error!";

// A remainder rule matches when code % 100 (truncated toward zero, so it has
// the code's sign) equals `value`; an exact rule matches any of its codes.
struct Rule {
    // Selects how codes is read: a remainder rule uses only codes[0], while an exact rule tests
    // the first codeCount entries.
    enum Kind { Remainder, Exact } kind;
    // Unused slots hold 0, but codeCount keeps them out of the test, so success (0) never matches
    // an exact rule.
    ErrorCode codes[3];
    int codeCount;
    const char* text;
};

// One residue covers a whole family of codes, e.g. Rem(-2, ...) matches -2, -102, -202 and -1002,
// since each leaves -2 when divided by 100.
constexpr Rule Rem(ErrorCode r, const char* text) {
    return {Rule::Remainder, {r, 0, 0}, 1, text};
}
// Exact rule for a single code; the two zero slots are never compared because codeCount is 1.
constexpr Rule Is(ErrorCode a, const char* text) {
    return {Rule::Exact, {a, 0, 0}, 1, text};
}
// Exact rule for three related codes sharing one text, such as -4, -911 and -411.
constexpr Rule Is(ErrorCode a, ErrorCode b, ErrorCode c, const char* text) {
    return {Rule::Exact, {a, b, c}, 3, text};
}

// Ten consecutive codes, -318 to -327, all map to this one text.
constexpr char kRsaTooLong[] = "in RSA, the message is too long!";
// Used by both -106 and -1007.
constexpr char kHmacWrong[] = "The HMAC is not the right one!";

// The remainder rules sit first, so -201, -202 and -203 get the generic pointer, malloc and file
// texts before any exact rule is tried. No exact code below leaves -1, -2 or -3 modulo 100, so
// every exact rule stays reachable.
constexpr Rule kRules[] = {
    Rem(-1, "a pointer is NULL!"),
    Rem(-2, "a malloc FAILS!"),
    Rem(-3, "a file fails to open!"),
    Is(-4, -911, -411, "a is less than b in subtraction!"),
    Is(-5, -912, -412, "can't decrement a because a == 0!"),
    Is(-7, "division by zero !"),
    Is(-8, "a modulus is equal to zero!"),
    Is(-9, -913, -413, "in Montgomery, m' is not equal to -m^(-1) mod 2^16 !"),
    Is(-13, "the second operand is too little in division!"),
    Is(-14, "the divisor is greater than the dividend in division!"),
    Is(-15, "in Montgomery, the operands x and y are too big compared to m!"),
    Is(-18, "the string is not a base64 string"),
    Is(-19, "the string is not a base32 string"),
    Is(-100, "in SHA 2, the operands must be 32-bit elements or 64-bit elements!"),
    Is(-104, "SHA 2 versions are 256, 384 or 512!"),
    Is(-105, "in SHA 2, the message to hash is too long !"),
    Is(-106, kHmacWrong),
    Is(-1004,
       "the length of the output is not supported by these SHA-3 basic functions. Please use "
       "SHA3XOF instead."),
    Is(-1005,
       "the version is not supported by these SHA-3 Extendable-Output functions. Please use "
       "version = 256 or version = 512."),
    Is(-1006, "the rate is not the right !"),
    Is(-1007, kHmacWrong),
    Is(-300, "the length of the RSA modulus must be 2048, 3072 or 4096 ! \n"),
    Is(-304, "in RSA, the parameter e must be odd and 2^16 < e < 2^256"),
    Is(-307, "in RSA, the length of the seed is not good!"),
    Is(-309, "the generation of the provable primes fails"),
    Is(-310, "the generation of a random prime fails"),
    Is(-318, kRsaTooLong),
    Is(-319, kRsaTooLong),
    Is(-320, kRsaTooLong),
    Is(-321, kRsaTooLong),
    Is(-322, kRsaTooLong),
    Is(-323, kRsaTooLong),
    Is(-324, kRsaTooLong),
    Is(-325, kRsaTooLong),
    Is(-326, kRsaTooLong),
    Is(-327, kRsaTooLong),
    Is(-313, "in RSA OAEP, the label is too long!"),
    Is(-314, "in RSA OAEP, the decryption fails!"),
    Is(-315, "in RSA PSS, the encoding fails!"),
    Is(-316, "in RSA PSS, the signature is inconsistent!"),
    Is(-317, "in Convertchartointbase8_rsa, the length of M < len_m"),
    Is(-200, "in AES GCM, the tag is not the right one!"),
    Is(-10,
       "the gcd of a and mod is not 1 so it's impossible to compute the inverse of Mod(a, mod)"),
    Is(-400, "in Ed25519, the element of the field is too long!"),
    Is(-900, "in Ed511187, the element of the field is too long!"),
    Is(-11, "in Barrett reduction, the element x is too long!"),
    Is(-12, "the generation of random int fails!"),
    Is(-17, "the generation of random int 2 fails!"),
    Is(-16, "the input of HexaToChar is not hexa!"),
    Is(-404, "a is not modulo Modulo_Field25519!"),
    Is(-904, "a is not modulo Modulo_Field511187!"),
    Is(-405, "in Ed25519, P1.z == 0 or P2.z == 0!"),
    Is(-905, "in Ed511187, P1.z == 0 or P2.z == 0!"),
    Is(-406, "in Ed25519, P1 == P2!"),
    Is(-906, "in Ed511187, P1 == P2!"),
    Is(-407, "in Ed25519, the input is not a square!"),
    Is(-907, "in Ed511187, the input is not a square!"),
    Is(-408, "in Ed25519, the signature is not valid!"),
    Is(-908, "in Ed511187, the signature is not valid!"),
    Is(-409, "in Ed25519, in the current point, x*y != z*t"),
    Is(-910, "in Ed511187, the calculated point is not in the curve!"),
    Is(-500, "in Salsa, the input of the function has a bad length!"),
    Is(-600, "in SPECK, wordSizeBits and/or keySizeBytes are not supported by the algorithm!"),
    Is(-604, "in SPECK, the length of the key words must be wordSizeBits*keySizeBytes/16!"),
    Is(-605, "in SPECK, the length of the cipher must be a multiple of wordSizeBits/4!"),
    Is(-606, "in SPECK, the cipher text cannot be decrypted because the padding is not correct!"),
    Is(-607, "in SPECK, the mode must be ECB, CBC or OFB!"),
    Is(-608, "in SPECK, the blocks have not the right length!"),
    Is(-609,
       "in SPECK with no padding, the length of the clear text must be a multiple of "
       "wordSizeBits/4 bytes!"),
    Is(-700, "in ECIES 255-19, the length of the cipher must be a multiple of 16!"),
    Is(-800, "in ECIES 511-187, the length of the cipher must be a multiple of 16!"),
    Is(-204, "in AES, the length of the tag T must be < 128 bits!"),
    Is(-205, "in AES MAC, the tag is not the right one!"),
    Is(-206, "AES uses key size 128, 192 or 256 bits!"),
    Is(-207, "in AES, the cipher text must have a length multiple of 128 bits!"),
    Is(-212, "in AES with IV in cipher text, the cipher text must have a length minimum 16 bytes!"),
    Is(-208, "in AES, the cipher text cannot be decrypted because the padding is not correct!"),
    Is(-210, "in AES, the length of the block is not a multiple of 16!"),
    Is(-209, "in AES, the mode must be ECB, CBC, OFB CTR, MAC or GCM!"),
    Is(-211,
       "in AES with no padding, the length of the clear text must be a multiple of 16 bytes!"),
    Is(-1405, "In Argon2, the output is too short, must be >= 4!"),
    Is(-1406, "In Argon2, the state is a reused state!"),
    Is(-1409, "In Argon2, the memory must be >= 8!"),
    Is(-1410, "In Argon2, the memory is too much!"),
    Is(-1411, "In Argon2, the counter must be >= 1!"),
    Is(-1506, "In Blake2b, the state is a reused state!"),
    Is(-1513, "In Blake2b, the parameters are incorrect!"),
    Is(-1104, "In pbkdf2, the hash function should be sha2 or sha3!"),
    Is(-107, "sha-1 is supported only for signature verification and decryption"),
    Is(-1704,
       "The RFC 5480 recommends SHA-256 for p-256 curve, SHA-384 for p-384 curve and SHA-512 for "
       "p-521 curve."),
    Is(-914, "in a + b mod p256, a or b is greater than p256"),
    Is(-915, "in a - b mod p256, a or b is greater than p256"),
    Is(-916, "Try to invert 0"),
    Is(-917, "Try to affinify the infinite point"),
    Is(-918, "Try to compute dS with d >= p256"),
    Is(-919, "Try to compute r = a mod p256 with r >= 2^256"),
    Is(-920, "The public key is the infinity point in signature verification"),
    Is(-921, "The public key isn't on curve"),
    Is(-922, "nG != O"),
    Is(-923, "r not in [1; n - 1]"),
    Is(-924, "s not in [1; n - 1]"),
    Is(-925, "The verification fails!"),
    Is(-926, "The test fails!"),
    Is(-927, "The point has not the right format!"),
    Is(-928, "The supported curve are p-256, p-384 and p-521."),
};
// Fails the build when a rule is added or removed without updating this count.
static_assert(sizeof(kRules) / sizeof(kRules[0]) == 105, "the table has 105 rules");

// C++ remainder truncates toward zero, so -202 % 100 is -2 and matches Rem(-2), while 202 % 100 is
// 2; a positive code therefore matches no remainder rule.
bool Matches(const Rule& rule, ErrorCode code) {
    if (rule.kind == Rule::Remainder)
        return code % 100 == rule.codes[0];
    // Only the first codeCount entries are compared, so the zero padding of a one-code rule is
    // skipped.
    for (int i = 0; i < rule.codeCount; ++i) {
        if (rule.codes[i] == code)
            return true;
    }
    // No listed code is equal to code.
    return false;
}

// Scans the rules in table order and returns the first match, or nullptr. For example, -6 leaves
// -6, which no remainder rule holds, and no exact rule lists it, so it yields nullptr; so do 0 and
// every positive code.
const char* TextOf(ErrorCode code) {
    for (const Rule& rule : kRules) {
        if (Matches(rule, code))
            return rule.text;
    }
    return nullptr;
}

// Used when no work buffer can be had: the message comes straight from
// constant storage, so nothing is written through a missing pointer.
void WriteUnknown(char* message) {
    // Fills all kErrorMessageSize bytes, keeping the promise that exactly that many bytes are
    // written even on this fallback path.
    std::memset(message, 0, kErrorMessageSize);
    std::memcpy(message, kUnknown, sizeof kUnknown);
}
}  // namespace

// Builds the text in a zeroed work buffer, then copies the whole buffer out, so message is
// overwritten in full on every path past the null test.
extern "C" void ErrorCodeMessage(ErrorCode code, char* message) {
    if (message == nullptr)
        return;
    // Zero-filled, so the first strcat appends to an empty string.
    auto* work = static_cast<char*>(EngineAllocZero(kErrorMessageSize));
    // Without a work buffer the code is not looked up at all, so any code gets "unknown error!"
    // with no prefix.
    if (work == nullptr) {
        WriteUnknown(message);
        return;
    }
    // Every text is far shorter than the buffer (the longest message is 123
    // characters), so the appends below always leave a terminating zero.
    std::strcat(work, kPrefix);
    // A match gives "error : " followed by the rule's text, e.g. -202 gives "error : a malloc
    // FAILS!".
    if (const char* text = TextOf(code)) {
        std::strcat(work, text);
    } else {
        // Clears the prefix already appended, so an unknown code such as 0 yields "unknown error!"
        // alone, the same text as the allocation fallback.
        std::memset(work, 0, kErrorMessageSize);
        std::strcat(work, kUnknown);
    }
    // Copies all 2000 bytes, trailing zeros included, so no earlier content of message survives.
    std::memcpy(message, work, kErrorMessageSize);
    EngineFree(work);
}
