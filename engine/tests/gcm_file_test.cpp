// AES-GCM of files: sizes around the table threshold and the chunk size
// against OpenSSL and the buffer functions, the random/stored-IV layout, tag
// files, AAD files, every failure row with what it leaves on disk, and the
// mends (failed reads and writes, 64-bit sizes, the counter limit).
#include "engine/gcm_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "engine/fileio.h"
#include "engine/gcm_buffer.h"
#include "engine/tests/gcm_test_support.h"
#include "engine/tests/seams/failure_seams.h"

namespace {

using talvor::test::BitsOf;
using talvor::test::Bytes;
using talvor::test::Hex;
using talvor::test::KeyBits;
using talvor::test::OpenSslGcm;
using talvor::test::OpenSslSeal;
using talvor::test::Ptr;
using talvor::test::PublishedCases;
using talvor::test::RandomVector;
using talvor::test::ReadWholeFile;
using talvor::test::ScratchDir;
using talvor::test::Sealed;
using talvor::test::WriteWholeFile;

namespace fs = std::filesystem;

struct Paths {
    std::string in, aad, out, tag;
};

Paths MakePaths(const ScratchDir& dir) {
    return {dir.Path("in"), dir.Path("aad"), dir.Path("out"), dir.Path("tag")};
}

ErrorCode Encrypt(const Paths& p, const Bytes& key, const Bytes& iv, uint32_t tagBits = 128,
                  uint32_t ivBits = 0) {
    return AESGCMEncryptFile(p.in.c_str(), p.aad.c_str(), p.out.c_str(), key.data(), KeyBits(key),
                             iv.data(), ivBits != 0 ? ivBits : BitsOf(iv), p.tag.c_str(), tagBits);
}

ErrorCode Decrypt(const Paths& p, const Bytes& key, const Bytes& iv, uint32_t tagBits = 128) {
    return AESGCMDecryptFile(p.in.c_str(), p.aad.c_str(), p.out.c_str(), key.data(), KeyBits(key),
                             iv.data(), BitsOf(iv), p.tag.c_str(), tagBits);
}

// Encrypts a file of `size` bytes, compares with OpenSSL (and, for small
// sizes, with the buffer function), and decrypts it back.
void RoundTrip(size_t size, const Bytes& key, const Bytes& iv, size_t aadSize) {
    SCOPED_TRACE("size " + std::to_string(size));
    ScratchDir dir;
    std::mt19937 rng(static_cast<uint32_t>(size));
    Bytes plain = RandomVector(rng, size);
    Bytes aad = RandomVector(rng, aadSize);
    Paths enc = MakePaths(dir);
    WriteWholeFile(enc.in, plain);
    WriteWholeFile(enc.aad, aad);
    // Memory stays bounded whatever the size: the IV copy, the two chunk
    // buffers and the table are the call's only allocations.
    EngineAllocFailAfter(4);
    ASSERT_EQ(Encrypt(enc, key, iv), kErrSuccess);
    EngineAllocFailAfter(-1);
    Sealed expected = OpenSslSeal(key, iv, aad, plain);
    Bytes cipher = ReadWholeFile(enc.out);
    EXPECT_TRUE(cipher == expected.ciphertext);
    EXPECT_EQ(ReadWholeFile(enc.tag), expected.tag);

    if (size <= 100001) {
        Bytes out(size + 1), tag(16);
        ASSERT_EQ(AESGCMEncryptBuffer(Ptr(plain), static_cast<uint32_t>(size), Ptr(aad),
                                      BitsOf(aad), out.data(), key.data(), KeyBits(key), iv.data(),
                                      BitsOf(iv), tag.data(), 128),
                  kErrSuccess);
        out.pop_back();
        EXPECT_TRUE(out == cipher);
        EXPECT_EQ(tag, expected.tag);
    }

    Paths dec{enc.out, enc.aad, dir.Path("back"), enc.tag};
    EngineAllocFailAfter(4);
    ASSERT_EQ(Decrypt(dec, key, iv), kErrSuccess);
    EngineAllocFailAfter(-1);
    EXPECT_TRUE(ReadWholeFile(dec.out) == plain);
}

class AESGCMFileSizes : public ::testing::TestWithParam<size_t> {};

// 100,000 bytes stay bitwise, 100,001 take the table; 16,000,000 is one full
// chunk and an empty final piece; 16,000,001 a full chunk and one byte.
TEST_P(AESGCMFileSizes, MatchOpenSslAndBufferAndRoundTrip) {
    std::mt19937 rng(static_cast<uint32_t>(GetParam()) + 1);
    const size_t keySizes[] = {16, 24, 32};
    Bytes key = RandomVector(rng, keySizes[GetParam() % 3]);
    RoundTrip(GetParam(), key, RandomVector(rng, 12), GetParam() % 50);
}

INSTANTIATE_TEST_SUITE_P(AroundThresholds, AESGCMFileSizes,
                         ::testing::Values(0, 1, 15, 16, 17, 31, 33, 4096, 99999, 100000, 100001,
                                           100017, 16000000, 16000001),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param); });

TEST(AESGCMFile, IvLengthsOtherThan96Bits) {
    std::mt19937 rng(21);
    Bytes key = RandomVector(rng, 16);
    for (size_t ivSize : {1, 8, 16, 60}) {
        RoundTrip(40, key, RandomVector(rng, ivSize), 5);
        RoundTrip(100100, key, RandomVector(rng, ivSize), 0);
    }
}

TEST(AESGCMFile, PublishedCasesThroughFiles) {
    ScratchDir dir;
    Paths p = MakePaths(dir);
    for (const auto& c : PublishedCases()) {
        SCOPED_TRACE(c.number);
        WriteWholeFile(p.in, Hex(c.plaintext));
        WriteWholeFile(p.aad, Hex(c.aad));
        ASSERT_EQ(Encrypt(p, Hex(c.key), Hex(c.iv)), kErrSuccess);
        EXPECT_EQ(ReadWholeFile(p.out), Hex(c.ciphertext));
        EXPECT_EQ(ReadWholeFile(p.tag), Hex(c.tag));
    }
}

TEST(AESGCMFile, EmptyAadPathEqualsEmptyAadFile) {
    ScratchDir dir;
    Bytes key(16, 3), iv(12, 4);
    Paths p = MakePaths(dir);
    WriteWholeFile(p.in, Bytes(33, 9));
    WriteWholeFile(p.aad, {});
    ASSERT_EQ(Encrypt(p, key, iv), kErrSuccess);
    Bytes tagWithFile = ReadWholeFile(p.tag);
    p.aad = "";
    ASSERT_EQ(Encrypt(p, key, iv), kErrSuccess);
    EXPECT_EQ(ReadWholeFile(p.tag), tagWithFile);
    EXPECT_EQ(ReadWholeFile(p.tag), OpenSslSeal(key, iv, {}, Bytes(33, 9)).tag);
}

// The random-IV file is the IV and the given-IV ciphertext; the stored-IV
// decryption reads it back. Two encryptions differ.
TEST(AESGCMFileRandomIV, LayoutAndStoredIvRoundTrip) {
    ScratchDir dir;
    std::mt19937 rng(22);
    Bytes key = RandomVector(rng, 32), plain = RandomVector(rng, 1000);
    Paths p = MakePaths(dir);
    WriteWholeFile(p.in, plain);
    WriteWholeFile(p.aad, RandomVector(rng, 30));
    Bytes previous;
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(AESGCMEncryptFileRandomIV(p.in.c_str(), p.aad.c_str(), p.out.c_str(), key.data(),
                                            256, p.tag.c_str(), 128),
                  kErrSuccess);
        Bytes file = ReadWholeFile(p.out);
        ASSERT_EQ(file.size(), 1012u);
        Bytes iv(file.begin(), file.begin() + 12);
        auto expected = OpenSslSeal(key, iv, ReadWholeFile(p.aad), plain);
        EXPECT_EQ(Bytes(file.begin() + 12, file.end()), expected.ciphertext);
        EXPECT_EQ(ReadWholeFile(p.tag), expected.tag);
        EXPECT_NE(file, previous);
        previous = file;

        std::string back = dir.Path("back");
        EXPECT_EQ(AESGCMDecryptFileStoredIV(p.out.c_str(), p.aad.c_str(), back.c_str(), key.data(),
                                            256, p.tag.c_str(), 128),
                  kErrSuccess);
        EXPECT_EQ(ReadWholeFile(back), plain);
    }
}

// 99,989 to 100,000 bytes of text make 100,001 to 100,012 bytes with the IV:
// encrypted bitwise, decrypted on the table path; both agree.
TEST(AESGCMFileRandomIV, StoredIvFileJustAboveTheThresholdDecrypts) {
    ScratchDir dir;
    Bytes key(16, 0x31);
    Paths p = MakePaths(dir);
    p.aad = "";
    for (size_t size : {99988, 99989, 100000}) {
        Bytes plain(size, static_cast<uint8_t>(size));
        WriteWholeFile(p.in, plain);
        ASSERT_EQ(AESGCMEncryptFileRandomIV(p.in.c_str(), "", p.out.c_str(), key.data(), 128,
                                            p.tag.c_str(), 128),
                  kErrSuccess);
        std::string back = dir.Path("back");
        EXPECT_EQ(AESGCMDecryptFileStoredIV(p.out.c_str(), "", back.c_str(), key.data(), 128,
                                            p.tag.c_str(), 128),
                  kErrSuccess)
            << size;
        EXPECT_TRUE(ReadWholeFile(back) == plain);
    }
}

TEST(AESGCMFileStoredIV, InputShorterThanTheIv) {
    ScratchDir dir;
    Bytes key(16, 0x31);
    Paths p = MakePaths(dir);
    // Seven bytes: the IV is these bytes and five zeros; the text is empty.
    Bytes iv = Hex("01020304050607 0000000000");
    WriteWholeFile(p.in, Bytes(iv.begin(), iv.begin() + 7));
    WriteWholeFile(p.tag, OpenSslSeal(key, iv, {}, {}).tag);
    EXPECT_EQ(AESGCMDecryptFileStoredIV(p.in.c_str(), "", p.out.c_str(), key.data(), 128,
                                        p.tag.c_str(), 128),
              kErrSuccess);
    EXPECT_EQ(ReadWholeFile(p.out), Bytes{});
    WriteWholeFile(p.tag, Bytes(16, 0));
    EXPECT_EQ(AESGCMDecryptFileStoredIV(p.in.c_str(), "", p.out.c_str(), key.data(), 128,
                                        p.tag.c_str(), 128),
              kErrGcmTag);
}

TEST(AESGCMFile, TagLengthsAndTagFiles) {
    ScratchDir dir;
    Bytes key(16, 5), iv(12, 6), plain(50, 7);
    Paths p = MakePaths(dir);
    WriteWholeFile(p.in, plain);
    p.aad = "";
    Bytes full = OpenSslSeal(key, iv, {}, plain).tag;
    struct Case {
        uint32_t tagBits;
        size_t bytes;
    };
    for (const Case& c : {Case{128, 16}, Case{100, 12}, Case{8, 1}, Case{7, 0}, Case{0, 0}}) {
        ASSERT_EQ(Encrypt(p, key, iv, c.tagBits), kErrSuccess);
        EXPECT_EQ(ReadWholeFile(p.tag), Bytes(full.begin(), full.begin() + c.bytes)) << c.tagBits;
    }
    Paths dec{p.out, "", dir.Path("back"), dir.Path("readtag")};
    ASSERT_EQ(Encrypt(p, key, iv), kErrSuccess);
    struct Check {
        Bytes tagFile;
        uint32_t tagBits;
        ErrorCode expected;
    };
    Bytes longer = full;
    longer.insert(longer.end(), 10, 0xEE);  // only the first 16 bytes are read
    Bytes changedLate = full;
    changedLate[13] ^= 1;
    Bytes shortFile(full.begin(), full.begin() + 12);  // missing bytes count as zero
    const Check checks[] = {
        {full, 128, kErrSuccess},        {longer, 128, kErrSuccess},
        {changedLate, 100, kErrSuccess}, {changedLate, 128, kErrGcmTag},
        {shortFile, 96, kErrSuccess},    {shortFile, 104, kErrGcmTag},
        {Bytes{}, 7, kErrSuccess},       {Bytes(3, 1), 0, kErrSuccess},
    };
    for (const auto& check : checks) {
        WriteWholeFile(dec.tag, check.tagFile);
        EXPECT_EQ(Decrypt(dec, key, iv, check.tagBits), check.expected) << check.tagBits;
        EXPECT_EQ(ReadWholeFile(dec.out), plain);  // written in full, also on -200
    }
}

TEST(AESGCMFile, AnyChangedTagByteIsAMismatchAndThePlaintextStays) {
    ScratchDir dir;
    std::mt19937 rng(23);
    Bytes key = RandomVector(rng, 24), iv = RandomVector(rng, 12);
    Bytes plain = RandomVector(rng, 200001);
    Paths p = MakePaths(dir);
    WriteWholeFile(p.in, plain);
    WriteWholeFile(p.aad, Bytes(7, 1));
    ASSERT_EQ(Encrypt(p, key, iv), kErrSuccess);
    Bytes tag = ReadWholeFile(p.tag);
    Paths dec{p.out, p.aad, dir.Path("back"), p.tag};
    for (size_t i = 0; i < 16; i += 5) {
        Bytes changed = tag;
        changed[i] ^= 0x40;
        WriteWholeFile(dec.tag, changed);
        EXPECT_EQ(Decrypt(dec, key, iv), kErrGcmTag);
        EXPECT_TRUE(ReadWholeFile(dec.out) == plain);
    }
    WriteWholeFile(dec.tag, tag);
    WriteWholeFile(dec.aad, Bytes(7, 2));
    EXPECT_EQ(Decrypt(dec, key, iv), kErrGcmTag);
}

// The failure rows, in test order, with what each leaves on disk. "Nothing
// touched": an existing output (and tag file) keeps its content.
class AESGCMFileFailures : public ::testing::Test {
  protected:
    void SetUp() override {
        p = MakePaths(dir);
        WriteWholeFile(p.in, Bytes(40, 1));
        WriteWholeFile(p.aad, Bytes(5, 2));
        WriteWholeFile(p.out, Bytes{'o', 'l', 'd'});
        WriteWholeFile(p.tag, Bytes(16, 0));
    }
    void ExpectOutput(const Bytes& content) { EXPECT_EQ(ReadWholeFile(p.out), content); }
    void ExpectTag(const Bytes& content) { EXPECT_EQ(ReadWholeFile(p.tag), content); }

    ScratchDir dir;
    Paths p;
    Bytes key = Bytes(16, 3);
    Bytes iv = Bytes(12, 4);
    const Bytes old{'o', 'l', 'd'};
};

TEST_F(AESGCMFileFailures, NullPointersTagLengthAndIvLength) {
    const char* in = p.in.c_str();
    const char* aad = p.aad.c_str();
    const char* out = p.out.c_str();
    const char* tag = p.tag.c_str();
    const uint8_t* k = key.data();
    const uint8_t* v = iv.data();
    EXPECT_EQ(AESGCMEncryptFile(nullptr, aad, out, k, 100, v, 96, tag, 200), kErrNullPointer);
    EXPECT_EQ(AESGCMEncryptFile(in, nullptr, out, k, 128, v, 96, tag, 128), kErrNullPointer);
    EXPECT_EQ(AESGCMEncryptFile(in, aad, nullptr, k, 128, v, 96, tag, 128), kErrNullPointer);
    EXPECT_EQ(AESGCMEncryptFile(in, aad, out, nullptr, 128, v, 96, tag, 128), kErrNullPointer);
    EXPECT_EQ(AESGCMEncryptFile(in, aad, out, k, 128, nullptr, 96, tag, 128), kErrNullPointer);
    EXPECT_EQ(AESGCMEncryptFile(in, aad, out, k, 128, v, 96, nullptr, 128), kErrNullPointer);
    EXPECT_EQ(AESGCMEncryptFileRandomIV(in, aad, out, nullptr, 128, tag, 200), kErrNullPointer);
    EXPECT_EQ(AESGCMDecryptFile(in, aad, out, k, 128, nullptr, 96, tag, 200), kErrNullPointer);
    EXPECT_EQ(AESGCMDecryptFileStoredIV(in, aad, out, k, 128, nullptr, 128), kErrNullPointer);

    EXPECT_EQ(AESGCMEncryptFile(in, aad, out, k, 100, v, 4, tag, 129), kErrTagLength);
    EXPECT_EQ(AESGCMEncryptFileRandomIV(in, aad, out, k, 100, tag, 129), kErrTagLength);
    EXPECT_EQ(AESGCMDecryptFile(in, aad, out, k, 100, v, 4, tag, 129), kErrTagLength);
    EXPECT_EQ(AESGCMDecryptFileStoredIV(in, aad, out, k, 100, tag, 129), kErrTagLength);

    for (uint32_t bits = 0; bits < 8; ++bits) {
        EXPECT_EQ(AESGCMEncryptFile(in, aad, out, k, 100, v, bits, tag, 128), kErrMalloc);
        EXPECT_EQ(AESGCMDecryptFile(in, aad, out, k, 100, v, bits, tag, 128), kErrMalloc);
    }
    EngineAllocFailAfter(0);
    EXPECT_EQ(AESGCMEncryptFile(in, aad, out, k, 128, v, 96, tag, 128), kErrMalloc);
    EngineAllocFailAfter(-1);
    ExpectOutput(old);
    ExpectTag(Bytes(16, 0));
}

TEST_F(AESGCMFileFailures, RandomSourceFailsBeforeAnyFileIsOpened) {
    fs::remove(p.out);
    fs::remove(p.tag);
    RandomSetFailureForTesting(1);
    EXPECT_EQ(AESGCMEncryptFileRandomIV(p.in.c_str(), p.aad.c_str(), p.out.c_str(), key.data(), 100,
                                        p.tag.c_str(), 128),
              kErrRandom);
    RandomSetFailureForTesting(0);
    EXPECT_FALSE(fs::exists(p.out));
    EXPECT_FALSE(fs::exists(p.tag));
}

TEST_F(AESGCMFileFailures, OpeningOrder) {
    const std::string missing = dir.Path("missing");
    const std::string unwritable = dir.Path("no/such/folder");
    // The input cannot be opened: nothing touched.
    Paths bad = p;
    bad.in = missing;
    EXPECT_EQ(Encrypt(bad, key, iv), kErrFile);
    EXPECT_EQ(Decrypt(bad, key, iv), kErrFile);
    ExpectOutput(old);
    // Encryption, the output cannot be created: the tag file is not touched.
    bad = p;
    bad.out = unwritable;
    EXPECT_EQ(Encrypt(bad, key, iv), kErrFile);
    ExpectTag(Bytes(16, 0));
    // Encryption, the tag file cannot be created: an empty output file.
    bad = p;
    bad.tag = unwritable;
    EXPECT_EQ(AESGCMEncryptFileRandomIV(bad.in.c_str(), bad.aad.c_str(), bad.out.c_str(),
                                        key.data(), 128, bad.tag.c_str(), 128),
              kErrFile);
    ExpectOutput({});
    WriteWholeFile(p.out, old);
    // Decryption, the tag file is missing: the output is not touched.
    bad = p;
    bad.tag = missing;
    EXPECT_EQ(Decrypt(bad, key, iv), kErrFile);
    EXPECT_EQ(AESGCMDecryptFileStoredIV(bad.in.c_str(), bad.aad.c_str(), bad.out.c_str(),
                                        key.data(), 128, bad.tag.c_str(), 128),
              kErrFile);
    ExpectOutput(old);
    // Decryption, the output cannot be created.
    bad = p;
    bad.out = unwritable;
    EXPECT_EQ(Decrypt(bad, key, iv), kErrFile);
    ExpectTag(Bytes(16, 0));
}

TEST_F(AESGCMFileFailures, KeySizeBufferAllocationAndAadFileLeaveEmptyFiles) {
    auto run = [&](int row, ErrorCode expected, int32_t keyBits, const std::string& aad) {
        SCOPED_TRACE(row);
        WriteWholeFile(p.out, old);
        WriteWholeFile(p.tag, old);
        Paths q = p;
        q.aad = aad;
        EXPECT_EQ(AESGCMEncryptFile(q.in.c_str(), q.aad.c_str(), q.out.c_str(), key.data(), keyBits,
                                    iv.data(), 96, q.tag.c_str(), 128),
                  expected);
        ExpectOutput({});
        ExpectTag({});
        WriteWholeFile(p.out, old);
        EXPECT_EQ(AESGCMEncryptFileRandomIV(q.in.c_str(), q.aad.c_str(), q.out.c_str(), key.data(),
                                            keyBits, q.tag.c_str(), 128),
                  expected);
        ExpectOutput({});  // the IV is written after the AAD
        WriteWholeFile(p.out, old);
        WriteWholeFile(p.tag, old);
        EXPECT_EQ(AESGCMDecryptFile(q.in.c_str(), q.aad.c_str(), q.out.c_str(), key.data(), keyBits,
                                    iv.data(), 96, q.tag.c_str(), 128),
                  expected);
        ExpectOutput({});
        ExpectTag(old);
        WriteWholeFile(p.out, old);
        EXPECT_EQ(AESGCMDecryptFileStoredIV(q.in.c_str(), q.aad.c_str(), q.out.c_str(), key.data(),
                                            keyBits, q.tag.c_str(), 128),
                  expected);
        ExpectOutput({});
    };
    run(1, kErrKeySize, 100, p.aad);
    run(2, kErrFile, 128, dir.Path("missing-aad"));
    run(3, kErrFile, 128, dir.Path(""));  // a folder: opens, but cannot be read
    // Each chunk buffer and the table in turn (the IV copy, where there is
    // one, comes first).
    for (int32_t allowed = 0; allowed < 3; ++allowed) {
        SCOPED_TRACE(allowed);
        WriteWholeFile(p.out, old);
        EngineAllocFailAfter(allowed + 1);
        EXPECT_EQ(Encrypt(p, key, iv), kErrMalloc);
        EngineAllocFailAfter(allowed);
        EXPECT_EQ(AESGCMDecryptFileStoredIV(p.in.c_str(), p.aad.c_str(), p.out.c_str(), key.data(),
                                            128, p.tag.c_str(), 128),
                  kErrMalloc);
        EngineAllocFailAfter(-1);
        ExpectOutput({});
    }
}

// Mend: failed reads and failed or short writes end the call with -203.
TEST_F(AESGCMFileFailures, FailedReadsAndWritesAreReported) {
    const std::string folder = dir.Path("");
    // Reading the input fails (a folder opens read-only but cannot be read).
    Paths bad = p;
    bad.in = folder;
    EXPECT_EQ(Encrypt(bad, key, iv), kErrFile);
    EXPECT_EQ(AESGCMDecryptFileStoredIV(bad.in.c_str(), bad.aad.c_str(), bad.out.c_str(),
                                        key.data(), 128, bad.tag.c_str(), 128),
              kErrFile);
    // Reading the tag file fails.
    bad = p;
    bad.tag = folder;
    EXPECT_EQ(Decrypt(bad, key, iv), kErrFile);
    if (fs::exists("/dev/full")) {
        // Writing the output fails: the device is always full.
        bad = p;
        bad.out = "/dev/full";
        EXPECT_EQ(Encrypt(bad, key, iv), kErrFile);
        EXPECT_EQ(AESGCMEncryptFileRandomIV(bad.in.c_str(), bad.aad.c_str(), bad.out.c_str(),
                                            key.data(), 128, bad.tag.c_str(), 128),
                  kErrFile);
        // Writing the tag fails; with an empty tag nothing is written and all is well.
        bad = p;
        bad.tag = "/dev/full";
        EXPECT_EQ(Encrypt(bad, key, iv), kErrFile);
        EXPECT_EQ(Encrypt(bad, key, iv, 0), kErrSuccess);
    }
}

// Mend: a file to be created that is also one the call reads (the input, the
// tag file of a decryption, the AAD file) or its other output would be emptied
// or overwritten before use; the call is refused with -203 and loses nothing.
TEST_F(AESGCMFileFailures, OutputsNamingAFileOfTheCallAreRefused) {
    const Bytes input = ReadWholeFile(p.in), aad = ReadWholeFile(p.aad), tag = ReadWholeFile(p.tag);
    const std::string inAgain = dir.Path("./in");  // another spelling of the input
    struct Case {
        const char* what;
        bool encrypt;
        std::string out, tag;
        const Bytes* output;  // what the output file holds afterwards
    };
    const Bytes empty;
    const Case cases[] = {
        {"encryption, output is the input", true, inAgain, p.tag, &input},
        {"encryption, output is the AAD file", true, p.aad, p.tag, &aad},
        {"encryption, tag file is the input", true, p.out, p.in, &empty},
        {"encryption, tag file is the AAD file", true, p.out, p.aad, &empty},
        {"encryption, tag file is the output", true, p.out, p.out, &empty},
        {"decryption, output is the input", false, inAgain, p.tag, &input},
        {"decryption, output is the tag file", false, p.tag, p.tag, &tag},
        {"decryption, output is the AAD file", false, p.aad, p.tag, &aad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteWholeFile(p.in, input);
        WriteWholeFile(p.aad, aad);
        WriteWholeFile(p.tag, tag);
        WriteWholeFile(p.out, old);
        if (c.encrypt) {
            EXPECT_EQ(AESGCMEncryptFile(p.in.c_str(), p.aad.c_str(), c.out.c_str(), key.data(), 128,
                                        iv.data(), 96, c.tag.c_str(), 128),
                      kErrFile);
            WriteWholeFile(p.out, old);
            EXPECT_EQ(AESGCMEncryptFileRandomIV(p.in.c_str(), p.aad.c_str(), c.out.c_str(),
                                                key.data(), 128, c.tag.c_str(), 128),
                      kErrFile);
        } else {
            EXPECT_EQ(AESGCMDecryptFile(p.in.c_str(), p.aad.c_str(), c.out.c_str(), key.data(), 128,
                                        iv.data(), 96, c.tag.c_str(), 128),
                      kErrFile);
            EXPECT_EQ(AESGCMDecryptFileStoredIV(p.in.c_str(), p.aad.c_str(), c.out.c_str(),
                                                key.data(), 128, c.tag.c_str(), 128),
                      kErrFile);
        }
        EXPECT_EQ(ReadWholeFile(p.in), input);
        EXPECT_EQ(ReadWholeFile(p.aad), aad);
        EXPECT_EQ(ReadWholeFile(p.tag), tag);
        EXPECT_EQ(ReadWholeFile(c.out), *c.output);
    }
}

// Mend: a text longer than 2^32 - 2 blocks would wrap the 32-bit counter onto
// J0; it is refused with -210 before any of it is processed.
TEST(AESGCMFileLimits, TextBeyondTheCounterRangeIsRefused) {
    ScratchDir dir;
    Paths p = MakePaths(dir);
    p.aad = "";
    Bytes key(16, 1), iv(12, 2);
    const uintmax_t limit = ((uintmax_t{1} << 32) - 2) * 16;
    WriteWholeFile(p.in, {});
    fs::resize_file(p.in, limit + 1);  // sparse: no disk space is used
    EXPECT_EQ(Encrypt(p, key, iv), kErrBlockLength);
    EXPECT_EQ(ReadWholeFile(p.out), Bytes{});
    EXPECT_EQ(ReadWholeFile(p.tag), Bytes{});
    EXPECT_EQ(AESGCMEncryptFileRandomIV(p.in.c_str(), "", p.out.c_str(), key.data(), 128,
                                        p.tag.c_str(), 128),
              kErrBlockLength);
    EXPECT_EQ(ReadWholeFile(p.out), Bytes{});
    WriteWholeFile(p.tag, Bytes(16, 0));
    EXPECT_EQ(Decrypt(p, key, iv), kErrBlockLength);
    EXPECT_EQ(ReadWholeFile(p.out), Bytes{});
    // With its IV in front, a stored-IV file may be 12 bytes longer.
    fs::resize_file(p.in, limit + 12 + 1);
    EXPECT_EQ(AESGCMDecryptFileStoredIV(p.in.c_str(), "", p.out.c_str(), key.data(), 128,
                                        p.tag.c_str(), 128),
              kErrBlockLength);
}

// OpenSSL's tag over `aadZeros` zero bytes of AAD and `textZeros` zero bytes
// of text, fed in pieces.
Bytes OpenSslTagOfZeros(const Bytes& key, const Bytes& iv, size_t aadZeros, size_t textZeros) {
    Bytes zeros(size_t{1} << 24, 0), sink(zeros.size()), tag(16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    EVP_EncryptInit_ex(ctx, OpenSslGcm(key.size()), nullptr, key.data(), iv.data());
    for (size_t done = 0; done < aadZeros; done += zeros.size()) {
        size_t n = std::min(zeros.size(), aadZeros - done);
        EVP_EncryptUpdate(ctx, nullptr, &len, zeros.data(), static_cast<int>(n));
    }
    for (size_t done = 0; done < textZeros; done += zeros.size()) {
        size_t n = std::min(zeros.size(), textZeros - done);
        EVP_EncryptUpdate(ctx, sink.data(), &len, zeros.data(), static_cast<int>(n));
    }
    EVP_EncryptFinal_ex(ctx, nullptr, &len);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
    EVP_CIPHER_CTX_free(ctx);
    return tag;
}

// Mend: sizes and bit counts are 64-bit, so an AAD file and an input of 2^29
// bytes and more give the standard's tag (sparse files of zeros; the
// ciphertext goes to /dev/null). Half a gigabyte of AES-GCM each: skipped
// under the sanitizers.
void ExpectTagOfZeros(size_t aadSize, size_t textSize) {
    ScratchDir dir;
    Paths p = MakePaths(dir);
    p.out = "/dev/null";
    Bytes key(32, 7), iv(12, 8);
    WriteWholeFile(p.aad, {});
    fs::resize_file(p.aad, aadSize);
    WriteWholeFile(p.in, {});
    fs::resize_file(p.in, textSize);
    ASSERT_EQ(Encrypt(p, key, iv), kErrSuccess);
    EXPECT_EQ(ReadWholeFile(p.tag), OpenSslTagOfZeros(key, iv, aadSize, textSize));
}

TEST(AESGCMFileLimits, AadFileOfTwoToTheTwentyNineBytes) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "half a gigabyte of GHASH: run in the optimised build";
#endif
    ExpectTagOfZeros(size_t{1} << 29, 17);
}

TEST(AESGCMFileLimits, InputOfTwoToTheTwentyNineBytes) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "half a gigabyte of AES-GCM: run in the optimised build";
#endif
    ExpectTagOfZeros(0, (size_t{1} << 29) + 17);
}

}  // namespace
