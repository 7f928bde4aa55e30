// Whole-file encryption: round trips at the chunk boundaries, equality with
// the buffer functions and OpenSSL, the order of the tests, and what every
// failure leaves on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/tests/aes_oracle.h"
#include "engine/tests/seams/failure_seams.h"
#include "engine/tests/test_support.h"

namespace {

using talvor::test::OracleCrypt;
using talvor::test::Pkcs7Pad;
using talvor::test::RandomVector;
using talvor::test::ReadWholeFile;
using talvor::test::ScratchDir;
using talvor::test::WriteWholeFile;

// Every test shares this key and IV. The tests only check that the file functions, the buffer
// function and the oracle agree with each other; they never compare against fixed ciphertext.
const uint8_t kKey[32] = {0x60, 0x3d, 0xeb, 0x10, 0x15, 0xca, 0x71, 0xbe, 0x2b, 0x73, 0xae,
                          0xf0, 0x85, 0x7d, 0x77, 0x81, 0x1f, 0x35, 0x2c, 0x07, 0x3b, 0x61,
                          0x08, 0xd7, 0x2d, 0x98, 0x10, 0xa3, 0x09, 0x14, 0xdf, 0xf4};
const uint8_t kIv[16] = {0xf0, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7,
                         0xf8, 0xf9, 0xfa, 0xfb, 0xfc, 0xfd, 0xfe, 0xff};
// Written into the output before a call, so an output the call never opened still reads "old",
// while one it opened for writing reads empty or holds only an IV.
const std::vector<uint8_t> kOldContent = {'o', 'l', 'd'};

// F_OK tests only that the path exists, which shows whether a refused call created its output.
bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// --- Round trips ---------------------------------------------------------

struct RoundTripCase {
    AESMode mode;
    bool pkcs7;
    uint32_t size;
    // When set and the mode is not ECB, the sealed file starts with 16 IV bytes (see ivInFile
    // below).
    bool randomIv;
    // Always 128, 192 or 256, picked by RoundTripCases.
    int32_t keyBits;
};

// Gives each case a unique name for gtest. Taking kModeCBC as index 1, a padded 15-byte case with
// the given IV and a 256-bit key becomes "CBCPkcs715GivenIv256". The size and flags keep every
// name in a mode distinct.
std::string RoundTripName(const testing::TestParamInfo<RoundTripCase>& info) {
    static const char* const names[] = {"ECB", "CBC", "OFB", "CTR"};
    const RoundTripCase& c = info.param;
    return std::string(names[c.mode]) + (c.pkcs7 ? "Pkcs7" : "NoPad") + std::to_string(c.size) +
           (c.randomIv ? "RandomIv" : "GivenIv") + std::to_string(c.keyBits);
}

// Each mode gets seven padded and five unpadded cases, so 48 in all. The counter i runs from 0 to
// 11 across both lists, which alternates randomIv and rotates the key size.
std::vector<RoundTripCase> RoundTripCases() {
    // Sizes are empty, one block and its neighbours, and one below, at and above 16000000, the
    // boundaries the suite name ChunkBoundaries refers to.
    const uint32_t padded[] = {0, 15, 16, 17, 15999999, 16000000, 16000001};
    // Every size here is a multiple of 16, because encryption without padding refuses anything
    // else with kErrClearLength.
    const uint32_t unpadded[] = {0, 16, 4096, 16000000, 16000016};
    const int32_t bits[] = {128, 192, 256};
    std::vector<RoundTripCase> cases;
    for (AESMode mode : {kModeECB, kModeCBC, kModeOFB, kModeCTR}) {
        int i = 0;
        for (uint32_t size : padded) {
            // The key size is offset by the mode, so a size gets different key sizes in different
            // modes. For mode index 3 (CTR), i=0 gives bits[0]=128 with a random IV, and i=1 gives
            // bits[1]=192 with the given IV.
            cases.push_back({mode, true, size, i % 2 == 0, bits[(mode + i) % 3]});
            ++i;
        }
        for (uint32_t size : unpadded) {
            cases.push_back({mode, false, size, i % 2 == 0, bits[(mode + i) % 3]});
            ++i;
        }
    }
    return cases;
}

// gtest prints a failing parameter with this instead of dumping the struct's bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << "mode " << c.mode << ", size " << c.size;
}

class FileRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(FileRoundTrip, EqualsBufferAndOpenSslAndRestoresTheFile) {
    const RoundTripCase c = GetParam();
    ScratchDir dir;
    // The seed mixes size and mode, so each case draws the same clear text on every run.
    std::mt19937 rng(c.size ^ static_cast<uint32_t>(c.mode));
    const std::vector<uint8_t> clear = RandomVector(rng, c.size);
    WriteWholeFile(dir.Path("clear"), clear);

    ASSERT_EQ(AESEncryptFile(dir.Path("clear").c_str(), dir.Path("sealed").c_str(), kKey, c.keyBits,
                             c.randomIv, kIv, c.pkcs7, c.mode),
              kErrSuccess);
    const std::vector<uint8_t> sealed = ReadWholeFile(dir.Path("sealed"));
    // ECB uses no IV, so even with randomIv the file carries none.
    const bool ivInFile = c.randomIv && c.mode != kModeECB;
    // PKCS#7 always adds 1 to 16 bytes. For example, 15 bytes become 16, 16 become 32, and 0
    // become 16.
    const size_t bodySize = c.pkcs7 ? (c.size / 16 + 1) * 16 : c.size;
    ASSERT_EQ(sealed.size(), bodySize + (ivInFile ? 16 : 0));

    // The same bytes through the buffer function, with the IV the file carries.
    const uint8_t* iv = ivInFile ? sealed.data() : kIv;
    // One byte of slack past the expected length. The buffer function reports the length it
    // actually wrote through bufferLen.
    std::vector<uint8_t> viaBuffer(bodySize + 1);
    uint32_t bufferLen = 0;
    // The random flag is 0 and the IV is the one read from the file, so a deterministic encryption
    // must reproduce the file's body exactly.
    ASSERT_EQ(AESEncryptBuffer(clear.data(), c.size, viaBuffer.data(), &bufferLen, kKey, c.keyBits,
                               0, iv, c.pkcs7, c.mode),
              kErrSuccess);
    viaBuffer.resize(bufferLen);
    // Drops the leading IV so that only the encrypted data is compared.
    const std::vector<uint8_t> body(sealed.begin() + (ivInFile ? 16 : 0), sealed.end());
    // Comparing with == instead of EXPECT_EQ stops a failure from printing vectors of up to 16 MB.
    EXPECT_TRUE(body == viaBuffer) << "file differs from AESEncryptBuffer";
    // The oracle is given the already padded clear text, so its output has the same bodySize
    // length as the file's body.
    EXPECT_TRUE(body ==
                OracleCrypt(true, c.keyBits, c.mode, kKey, iv, c.pkcs7 ? Pkcs7Pad(clear) : clear))
        << "file differs from OpenSSL";

    // Same flags as the encryption. With randomIv set, the IV is taken back from the sealed file.
    ASSERT_EQ(AESDecryptFile(dir.Path("sealed").c_str(), dir.Path("opened").c_str(), kKey,
                             c.keyBits, c.randomIv, kIv, c.pkcs7, c.mode),
              kErrSuccess);
    EXPECT_TRUE(ReadWholeFile(dir.Path("opened")) == clear) << "round trip lost data";
}

INSTANTIATE_TEST_SUITE_P(ChunkBoundaries, FileRoundTrip, testing::ValuesIn(RoundTripCases()),
                         RoundTripName);

// --- Failures and what they leave on disk -------------------------------------

enum class Left { Untouched, Empty, IvOnly };

struct FailureCase {
    const char* name;
    bool encrypt;
    std::vector<uint8_t> input;  // content of the input file
    int32_t keyBits;
    // For encryption this says whether the IV is random; for decryption, whether the IV sits at
    // the start of the input.
    uint8_t ivFlag;  // ivRandom or ivInFile
    // Chooses between kIv and a null IV pointer.
    bool ivGiven;
    uint8_t pkcs7;
    AESMode mode;
    // Counts how many engine allocations succeed before the next one fails. For example, 0 fails
    // the first allocation.
    int allocationsAllowed;  // -1: no failure
    bool randomFails;
    ErrorCode expected;
    // Which of the three states the old output must be in afterwards.
    Left left;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class FileFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(FileFailure, ReturnsItsCodeAndLeavesTheOutputAsDocumented) {
    const FailureCase& c = GetParam();
    ScratchDir dir;
    const std::string in = dir.Path("in");
    const std::string out = dir.Path("out");
    WriteWholeFile(in, c.input);
    // Marks the output as old, so Untouched can be told apart from Empty and IvOnly.
    WriteWholeFile(out, kOldContent);

    // Both seams are armed only around the call under test, and they are reset before any check so
    // they cannot leak into ReadWholeFile or later tests.
    EngineAllocFailAfter(c.allocationsAllowed);
    RandomSetFailureForTesting(c.randomFails ? 1 : 0);
    const uint8_t* iv = c.ivGiven ? kIv : nullptr;
    // One row drives either direction; ivFlag means "random IV" or "IV in file" depending on which
    // function runs.
    const ErrorCode rc = c.encrypt ? AESEncryptFile(in.c_str(), out.c_str(), kKey, c.keyBits,
                                                    c.ivFlag, iv, c.pkcs7, c.mode)
                                   : AESDecryptFile(in.c_str(), out.c_str(), kKey, c.keyBits,
                                                    c.ivFlag, iv, c.pkcs7, c.mode);
    EngineAllocFailAfter(-1);
    RandomSetFailureForTesting(0);

    EXPECT_EQ(rc, c.expected);
    const std::vector<uint8_t> left = ReadWholeFile(out);
    switch (c.left) {
        case Left::Untouched:
            EXPECT_EQ(left, kOldContent);
            break;
        case Left::Empty:
            EXPECT_TRUE(left.empty());
            break;
        case Left::IvOnly:
            // A drawn IV has unknown bytes, so only its 16-byte length is checked.
            EXPECT_EQ(left.size(), 16u);
            break;
    }
    // Every row, whatever its code, must leave the input file as it was.
    EXPECT_EQ(ReadWholeFile(in), c.input) << "the input is never changed";
}

// In the rows only the length matters. 20 bytes are not whole blocks; 10 are shorter than a
// 16-byte IV; with the IV in the file, 40 bytes leave a 24-byte data part and 16 bytes leave an
// empty one.
std::vector<uint8_t> Bytes(size_t n) {
    return std::vector<uint8_t>(n, 0x3C);
}

// clang-format off
const FailureCase kFailures[] = {
    // name, encrypt, input, keyBits, iv flag, iv given, pkcs7, mode, allocations, random fails, code, left
    {"EncryptBadKeyBitsAfterTheIvIsWritten", true, Bytes(32), 100, 1, false, 1, kModeCBC, -1, false, kErrKeySize, Left::IvOnly},
    {"EncryptBadKeyBitsTruncatesTheOutput", true, Bytes(32), 100, 0, true, 1, kModeCBC, -1, false, kErrKeySize, Left::Empty},
    {"DecryptBadKeyBitsLeavesTheOutputUntouched", false, Bytes(32), 100, 1, false, 1, kModeCBC, -1, false, kErrKeySize, Left::Untouched},
    {"EncryptNoPaddingSizeNotWholeBlocks", true, Bytes(20), 100, 1, false, 0, kModeCBC, -1, true, kErrClearLength, Left::Empty},
    {"EncryptNoPaddingSizeNotWholeBlocksInCtrToo", true, Bytes(20), 128, 0, true, 0, kModeCTR, -1, false, kErrClearLength, Left::Empty},
    {"EncryptRandomFailure", true, Bytes(32), 100, 1, false, 1, kModeOFB, -1, true, kErrRandom, Left::Empty},
    {"EncryptEcbDrawsNoIvSoRandomFailureIsNotReached", true, Bytes(32), 100, 1, false, 1, kModeECB, -1, true, kErrKeySize, Left::Empty},
    {"EncryptNullIvWhereItIsUsed", true, Bytes(32), 100, 0, false, 1, kModeCBC, -1, false, kErrNullPointer, Left::Empty},
    {"EncryptFirstChunkAllocationFails", true, Bytes(32), 128, 1, false, 1, kModeCBC, 0, false, kErrMalloc, Left::IvOnly},
    {"EncryptSecondChunkAllocationFails", true, Bytes(32), 128, 0, true, 1, kModeCBC, 1, false, kErrMalloc, Left::Empty},
    {"EncryptBadModeFoundAtTheFirstBlock", true, Bytes(32), 128, 1, false, 1, 4, -1, false, kErrMode, Left::IvOnly},
    {"DecryptNoPaddingSizeNotWholeBlocks", false, Bytes(20), 128, 1, false, 0, kModeCBC, -1, false, kErrClearLength, Left::Empty},
    {"DecryptShortFileWithIvInFileAndPkcs7", false, Bytes(10), 128, 1, false, 1, kModeCBC, -1, false, kErrIvInInput, Left::Empty},
    {"DecryptShortFileWithoutPaddingFailsTheSizeTestFirst", false, Bytes(10), 128, 1, false, 0, kModeCBC, -1, false, kErrClearLength, Left::Empty},
    {"DecryptNullIvWhereItIsUsed", false, Bytes(32), 128, 0, false, 1, kModeCBC, -1, false, kErrNullPointer, Left::Empty},
    // A padded data part is at least one whole block: anything else is refused before decryption.
    {"DecryptPkcs7EmptyDataPartIsRefused", false, Bytes(16), 128, 1, false, 1, kModeCBC, -1, false, kErrCipherLength, Left::Empty},
    {"DecryptPkcs7DataShorterThanABlockIsRefused", false, Bytes(10), 128, 0, true, 1, kModeCTR, -1, false, kErrCipherLength, Left::Empty},
    {"DecryptPkcs7DataNotWholeBlocksIsRefused", false, Bytes(40), 128, 1, false, 1, kModeCTR, -1, false, kErrCipherLength, Left::Empty},
    {"DecryptPkcs7EmptyFileWithoutIvIsRefused", false, Bytes(0), 128, 0, true, 1, kModeCBC, -1, false, kErrCipherLength, Left::Empty},
    {"DecryptFirstChunkAllocationFails", false, Bytes(32), 128, 1, false, 1, kModeCBC, 0, false, kErrMalloc, Left::Empty},
    {"DecryptSecondChunkAllocationFails", false, Bytes(32), 128, 1, false, 1, kModeCBC, 1, false, kErrMalloc, Left::Empty},
    {"DecryptBadModeFoundAtTheFirstBlock", false, Bytes(32), 128, 0, true, 1, 5, -1, false, kErrMode, Left::Empty},
    {"DecryptCtrWithoutPaddingFinalPartNotWholeBlocks", false, Bytes(10), 128, 0, true, 0, kModeCTR, -1, false, kErrBlockLength, Left::Empty},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Rows, FileFailure, testing::ValuesIn(kFailures),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                             // The row's name becomes the test name, so each name must be unique
                             // and alphanumeric.
                             return std::string(info.param.name);
                         });

// Key size 100 is used in the null-pointer calls to show that the null checks come before the
// key-size check.
TEST(FileEncrypt, NullAndUnopenableArgumentsLeaveTheOutputUntouched) {
    ScratchDir dir;
    const std::string in = dir.Path("in");
    const std::string out = dir.Path("out");
    const std::string missing = dir.Path("missing");
    const std::string outInMissingDir = dir.Path("no/such/dir");
    WriteWholeFile(in, Bytes(32));
    WriteWholeFile(out, kOldContent);
    for (bool encrypt : {true, false}) {
        // Runs the same arguments through encryption or decryption, with a random or stored IV,
        // padding and CBC.
        auto run = [encrypt](const char* i, const char* o, const uint8_t* key, int32_t bits) {
            return encrypt ? AESEncryptFile(i, o, key, bits, 1, nullptr, 1, kModeCBC)
                           : AESDecryptFile(i, o, key, bits, 1, nullptr, 1, kModeCBC);
        };
        EXPECT_EQ(run(nullptr, out.c_str(), kKey, 100), kErrNullPointer);
        EXPECT_EQ(run(in.c_str(), nullptr, kKey, 100), kErrNullPointer);
        EXPECT_EQ(run(in.c_str(), out.c_str(), nullptr, 100), kErrNullPointer);
        // An input that cannot be opened gives kErrFile before the output is touched.
        EXPECT_EQ(run(missing.c_str(), out.c_str(), kKey, 128), kErrFile);
        // An output that cannot be created also gives kErrFile, and leaves the existing out file
        // as it was.
        EXPECT_EQ(run(in.c_str(), outInMissingDir.c_str(), kKey, 128), kErrFile);
        // Checked after each direction, so neither one may have opened out.
        EXPECT_EQ(ReadWholeFile(out), kOldContent);
    }
    // Encryption tests the key size only after opening; decryption before.
    EXPECT_EQ(AESEncryptFile(missing.c_str(), out.c_str(), kKey, 100, 1, nullptr, 1, kModeCBC),
              kErrFile);
    EXPECT_EQ(AESDecryptFile(missing.c_str(), out.c_str(), kKey, 100, 1, nullptr, 1, kModeCBC),
              kErrKeySize);
}

// Opening the output would truncate the input before it is read.
TEST(FileEncrypt, SamePathForInputAndOutputIsRefusedAndKeepsTheFile) {
    ScratchDir dir;
    const std::string path = dir.Path("both");
    const std::vector<uint8_t> content = Bytes(48);
    WriteWholeFile(path, content);
    // Encryption with the same path for input and output.
    EXPECT_EQ(AESEncryptFile(path.c_str(), path.c_str(), kKey, 128, 1, nullptr, 1, kModeCBC),
              kErrFile);
    // The same refusal holds for decryption without padding or an IV in the file.
    EXPECT_EQ(AESDecryptFile(path.c_str(), path.c_str(), kKey, 128, 0, kIv, 0, kModeCBC), kErrFile);
    const std::string link = dir.Path("link");
    // A symlink names the same file under another path, and that is refused too, so the check is
    // not a plain comparison of the path strings.
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    EXPECT_EQ(AESEncryptFile(path.c_str(), link.c_str(), kKey, 128, 1, nullptr, 1, kModeCBC),
              kErrFile);
    // The shared file still holds its 48 bytes after all three refusals.
    EXPECT_EQ(ReadWholeFile(path), content);
}

TEST(FileEncrypt, EmptyInputGivesOnePaddingBlockOrNothing) {
    ScratchDir dir;
    WriteWholeFile(dir.Path("empty"), {});
    const struct {
        uint8_t ivRandom, pkcs7;
        size_t expected;
    } rows[] = {{0, 1, 16}, {1, 1, 32}, {0, 0, 0}, {1, 0, 16}};
    for (const auto& row : rows) {
        ASSERT_EQ(AESEncryptFile(dir.Path("empty").c_str(), dir.Path("out").c_str(), kKey, 128,
                                 row.ivRandom, kIv, row.pkcs7, kModeCBC),
                  kErrSuccess);
        // Each row overwrites out, so the size belongs to that row alone.
        EXPECT_EQ(ReadWholeFile(dir.Path("out")).size(), row.expected);
    }
}

TEST(FileDecrypt, EmptyFileWithoutPaddingOrIvGivesAnEmptyOutput) {
    ScratchDir dir;
    WriteWholeFile(dir.Path("empty"), {});
    WriteWholeFile(dir.Path("out"), kOldContent);
    // There is no IV in the file and no padding to strip, so an empty input is accepted.
    EXPECT_EQ(AESDecryptFile(dir.Path("empty").c_str(), dir.Path("out").c_str(), kKey, 256, 0, kIv,
                             0, kModeCBC),
              kErrSuccess);
    // The old content is truncated even though nothing is written.
    EXPECT_TRUE(ReadWholeFile(dir.Path("out")).empty());
}

TEST(FileDecrypt, PadValueAboveSixteenKeepsAllButTheFinalBlock) {
    ScratchDir dir;
    // Four 16-byte blocks whose last byte, read as a PKCS#7 pad value, is 0x11 = 17, which is
    // above 16.
    std::vector<uint8_t> clear(64, 0x61);
    clear.back() = 0x11;
    // The file starts with the IV, matching ivInFile=1 in the call below.
    std::vector<uint8_t> sealed(kIv, kIv + 16);
    // The oracle encrypts without padding, so the bogus pad byte survives into the ciphertext.
    const std::vector<uint8_t> body = OracleCrypt(true, 192, kModeOFB, kKey, kIv, clear);
    sealed.insert(sealed.end(), body.begin(), body.end());
    WriteWholeFile(dir.Path("sealed"), sealed);
    EXPECT_EQ(AESDecryptFile(dir.Path("sealed").c_str(), dir.Path("out").c_str(), kKey, 192, 1,
                             nullptr, 1, kModeOFB),
              kErrPadding);
    // The first three blocks (48 bytes) are already written when the final block's padding is
    // rejected.
    EXPECT_EQ(ReadWholeFile(dir.Path("out")), std::vector<uint8_t>(48, 0x61));
}

TEST(FileDecrypt, CtrWithoutPaddingDecryptsWholeBlockFilesLikeOpenSsl) {
    ScratchDir dir;
    std::mt19937 rng(3);
    const std::vector<uint8_t> clear = RandomVector(rng, 4096);
    // The sealed file has no IV prefix and is 4096 bytes, all whole blocks, so CTR without padding
    // decrypts it with the given kIv.
    WriteWholeFile(dir.Path("sealed"), OracleCrypt(true, 256, kModeCTR, kKey, kIv, clear));
    ASSERT_EQ(AESDecryptFile(dir.Path("sealed").c_str(), dir.Path("out").c_str(), kKey, 256, 0, kIv,
                             0, kModeCTR),
              kErrSuccess);
    EXPECT_EQ(ReadWholeFile(dir.Path("out")), clear);
}

// A directory is no file to read: it cannot be opened as the input, so the
// output is neither created nor truncated.
TEST(FileEncrypt, DirectoryAsInputCannotBeOpenedAndLeavesTheOutputUntouched) {
    ScratchDir dir;
    const std::string out = dir.Path("out");
    WriteWholeFile(out, kOldContent);
    // dir.Path("") names the scratch directory itself.
    EXPECT_EQ(AESEncryptFile(dir.Path("").c_str(), out.c_str(), kKey, 128, 1, nullptr, 1, kModeCBC),
              kErrFile);
    EXPECT_EQ(AESDecryptFile(dir.Path("").c_str(), out.c_str(), kKey, 128, 0, kIv, 0, kModeCTR),
              kErrFile);
    EXPECT_EQ(ReadWholeFile(out), kOldContent);
    // A fresh output path shows that the input is opened before the output is created.
    EXPECT_EQ(AESEncryptFile(dir.Path("").c_str(), dir.Path("new").c_str(), kKey, 128, 0, kIv, 1,
                             kModeCBC),
              kErrFile);
    // The refused call left no new file behind.
    EXPECT_FALSE(Exists(dir.Path("new")));
}

// A failed read or a failed write ends the function with -203.
TEST(FileEncrypt, ReadAndWriteFailuresAreReportedAsFileErrors) {
    ScratchDir dir;
    WriteWholeFile(dir.Path("clear"), Bytes(1000));
    // This process's memory file opens for reading, but reading its first
    // page (never mapped) fails.
    if (access("/proc/self/mem", R_OK) == 0) {
        // With padding and a random IV, encryption reaches the read and reports the read failure
        // as kErrFile.
        EXPECT_EQ(AESEncryptFile("/proc/self/mem", dir.Path("out").c_str(), kKey, 128, 1, nullptr,
                                 1, kModeCBC),
                  kErrFile);
        // Decryption with CTR and no padding likewise fails at the first read.
        EXPECT_EQ(AESDecryptFile("/proc/self/mem", dir.Path("out").c_str(), kKey, 128, 0, kIv, 0,
                                 kModeCTR),
                  kErrFile);
    }
    if (access("/dev/full", W_OK) == 0) {
        // With a random IV the first failing write is the IV; with 0 it is the first data chunk.
        // Both must give kErrFile.
        for (uint8_t ivRandom : {0, 1}) {
            EXPECT_EQ(AESEncryptFile(dir.Path("clear").c_str(), "/dev/full", kKey, 128, ivRandom,
                                     kIv, 1, kModeCBC),
                      kErrFile);
        }
        // 1024 bytes are whole blocks, so decryption without padding gets as far as the write to
        // /dev/full.
        WriteWholeFile(dir.Path("sealed"), Bytes(1024));
        EXPECT_EQ(
            AESDecryptFile(dir.Path("sealed").c_str(), "/dev/full", kKey, 128, 0, kIv, 0, kModeCBC),
            kErrFile);
    }
}

// Sizes are 64-bit: a sparse file just above 4 GiB is measured whole, so its
// data part (4 GiB - 8 bytes) is found not to be whole blocks instead of the
// size being cut to 8 bytes and taken for a file shorter than its IV.
TEST(FileDecrypt, SizesAboveFourGibAreNotCutTo32Bits) {
    ScratchDir dir;
    const std::string path = dir.Path("sparse");
    // A new file that is made sparse, so no 4 GiB are written to disk.
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // The result is kept before close, so the descriptor is closed even when ftruncate fails.
    const bool sized = ftruncate(fd, (int64_t{1} << 32) + 8) == 0;
    close(fd);
    ASSERT_TRUE(sized);
    // 2^32 + 8 bytes minus the 16-byte IV leave 4294967288 bytes; 4294967288 mod 16 = 8, so the
    // data part is not whole blocks.
    EXPECT_EQ(
        AESDecryptFile(path.c_str(), dir.Path("out").c_str(), kKey, 128, 1, nullptr, 1, kModeCBC),
        kErrCipherLength);
    // The output exists and is empty, so decryption opened (and truncated) it before testing the
    // size.
    EXPECT_TRUE(Exists(dir.Path("out")));
    EXPECT_TRUE(ReadWholeFile(dir.Path("out")).empty());
}

}  // namespace
