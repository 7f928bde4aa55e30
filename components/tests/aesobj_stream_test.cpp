// TAESEncryption stream and file operations: layout, round trips in every
// mode, padding results, Progress, the checks made before anything is read
// or written, and failed reads and writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "components/AESObj.h"
#include "components/tests/aes_test_support.h"
#include "engine/errors.h"
#include "engine/tests/seams/failure_seams.h"
#include "runtime/Exception.h"
#include "runtime/FileUtils.h"
#include "runtime/Memory.h"
#include "runtime/tests/TempDir.h"

namespace {
const UnicodeString kKey32 = u"9f4c2e7a05b3d86c4a9e07f2c5d83b6e";
const UnicodeString kIV = u"d27b5e09c4a83f6e";
// 160000 is the chunk the operations process at a time. Progress steps by one chunk: two chunks of
// 320000 give 50 and 100.
constexpr int64_t kChunk = 160000;

// Unlike the OpenSSL tests' helper, the key length comes last and defaults to kl256.
std::unique_ptr<TAESEncryption> MakeAES(TAESType type, TIVMode ivMode, TPaddingMode padding,
                                        TAESKeyLength keyLength = TAESKeyLength::kl256) {
    return ConfiguredAES(kKey32, kIV, type, ivMode, padding, keyLength);
}

// The handler records the progress after each change into seen, which is held by reference and
// must outlive every operation on aes.
std::vector<int32_t> RecordChanges(TAESEncryption& aes, std::vector<int32_t>& seen) {
    aes.SetOnChange([&aes, &seen](TComponent*) { seen.push_back(aes.GetProgress()); });
    return seen;
}
}  // namespace

// --- Round trips over every mode, IV mode and padding ------------------------

class AESRoundTrip : public ::testing::TestWithParam<std::tuple<TAESType, TIVMode, TPaddingMode>> {
};

// A ciphertext is the IV (16 bytes, only for a random IV in a mode other than ECB) followed by the
// body. The body is the clear length rounded up to a whole block plus one more when padding, and
// the same length without padding.
TEST_P(AESRoundTrip, RestoresEverySizeWithTheDocumentedLayout) {
    const auto [type, ivMode, padding] = GetParam();
    const bool pkcs7 = padding == TPaddingMode::PKCS7;
    const size_t ivLength = type != TAESType::atECB && ivMode == TIVMode::rand ? 16 : 0;
    const TAESKeyLength keyLengths[] = {TAESKeyLength::kl128, TAESKeyLength::kl192,
                                        TAESKeyLength::kl256};
    int index = 0;
    for (size_t size : {0, 1, 15, 16, 17, 159999, 160000, 160001, 320000}) {
        // Each size gets a fresh component, and the key length rotates through 128, 192 and 256.
        auto aes = MakeAES(type, ivMode, padding, keyLengths[index++ % 3]);
        const Bytes clear = RandomData(size, static_cast<uint32_t>(size));
        // Without padding a clear text must be whole blocks, so any other length must raise and
        // produce nothing to decrypt.
        if (!pkcs7 && size % 16 != 0) {
            EXPECT_EQ(KelvaneCode([&] { StreamEncrypt(*aes, clear); }), kErrClearLength) << size;
            continue;
        }
        const Bytes cipher = StreamEncrypt(*aes, clear);
        // For example, 0 gives 16, 15 gives 16, 16 gives 32, and 160001 gives 160016.
        const size_t body = pkcs7 ? (size / 16 + 1) * 16 : size;
        ASSERT_EQ(cipher.size(), ivLength + body) << size;
        int32_t result = -1;
        EXPECT_EQ(StreamDecrypt(*aes, cipher, &result), clear) << size;
        EXPECT_EQ(result, 0);
        // An unpadded decryption that reads its IV from the input stops at 99 rather than 100 (see
        // ProgressReportsEachChunkThenTheEnd), so progress is only checked in the other cases.
        if (pkcs7 || ivLength == 0) {
            EXPECT_EQ(aes->GetProgress(), 100) << size;
        }
    }
}

// The mode's numeric value indexes the four names, and the IV mode and padding add suffixes,
// giving names such as CTR_rand_nopadding.
std::string ModeName(
    const ::testing::TestParamInfo<std::tuple<TAESType, TIVMode, TPaddingMode>>& info) {
    static const char* const kTypes[] = {"ECB", "CBC", "OFB", "CTR"};
    const auto [type, ivMode, padding] = info.param;
    return std::string(kTypes[static_cast<int>(type)]) +
           (ivMode == TIVMode::rand ? "_rand" : "_userdefined") +
           (padding == TPaddingMode::PKCS7 ? "_PKCS7" : "_nopadding");
}

// 4 modes × 2 IV modes × 2 paddings give 16 instantiations.
INSTANTIATE_TEST_SUITE_P(AllModes, AESRoundTrip,
                         ::testing::Combine(::testing::Values(TAESType::atECB, TAESType::atCBC,
                                                              TAESType::atOFB, TAESType::atCTR),
                                            ::testing::Values(TIVMode::rand, TIVMode::userdefined),
                                            ::testing::Values(TPaddingMode::PKCS7,
                                                              TPaddingMode::nopadding)),
                         ModeName);

TEST(AESStream, RandomIVMakesEachEncryptionDifferentUserdefinedDoesNot) {
    const Bytes clear = RandomData(100, 1);
    auto rand = MakeAES(TAESType::atCBC, TIVMode::rand, TPaddingMode::PKCS7);
    const Bytes first = StreamEncrypt(*rand, clear), second = StreamEncrypt(*rand, clear);
    // With a random IV the first 16 bytes are the IV, which must differ between two runs.
    EXPECT_NE(Bytes(first.begin(), first.begin() + 16), Bytes(second.begin(), second.begin() + 16));
    EXPECT_NE(first, second);

    auto fixed = MakeAES(TAESType::atCBC, TIVMode::userdefined, TPaddingMode::PKCS7);
    // A user-defined IV and the same key make the output a fixed function of the clear text.
    EXPECT_EQ(StreamEncrypt(*fixed, clear), StreamEncrypt(*fixed, clear));
}

TEST(AESStream, CTRWithoutPaddingTakesAnyLength) {
    for (TIVMode ivMode : {TIVMode::rand, TIVMode::userdefined}) {
        auto aes = MakeAES(TAESType::atCTR, ivMode, TPaddingMode::nopadding);
        for (size_t size : {1, 15, 17, 160001}) {
            // Encryption wants whole blocks; a ciphertext cut short still
            // decrypts to the matching prefix of the clear text.
            const Bytes clear = RandomData(size + 15 - (size + 15) % 16, 9);
            const Bytes cipher = StreamEncrypt(*aes, clear);
            // The cut removes the padding-to-block bytes from the end. For size 17 it removes 15
            // of 32 body bytes and leaves any IV in front intact.
            const auto cut = static_cast<std::ptrdiff_t>(clear.size() - size);
            const Bytes shortened(cipher.begin(), cipher.end() - cut);
            EXPECT_EQ(StreamDecrypt(*aes, shortened), Bytes(clear.begin(), clear.begin() + size))
                << size;
        }
    }
}

TEST(AESStream, NoPaddingWithAPartialBlockRaisesBeforeWritingAnything) {
    auto aes = MakeAES(TAESType::atCBC, TIVMode::rand, TPaddingMode::nopadding);
    TMemoryStream in, out;
    // 20 bytes is one block plus 4.
    Load(in, RandomData(20, 2));
    std::string message;
    EXPECT_EQ(KelvaneCode([&] { aes->EncryptStream(in, out); }, &message), kErrClearLength);
    EXPECT_EQ(message,
              "error : in AES with no padding, the length of the clear text must be a multiple of "
              "16 bytes!");
    // The length check comes before anything is written, including a random IV.
    EXPECT_EQ(out.GetSize(), 0);
    // Decryption without padding refuses the same 20 bytes, as CBC ciphertext must be whole
    // blocks.
    EXPECT_EQ(KelvaneCode([&] { aes->DecryptStream(in, out); }), kErrClearLength);
    EXPECT_EQ(out.GetSize(), 0);
}

TEST(AESStream, OnlyTheLastByteOfTheLastBlockDecidesThePadding) {
    // Clear text encrypted without padding, decrypted with it: the last
    // block's final byte is taken as the padding length.
    const struct {
        uint8_t last;
        size_t written;  // of the last block
        int32_t result;
    } cases[] = {{0, 16, 0}, {3, 13, 0}, {16, 0, 0}, {17, 0, kErrPadding}, {255, 0, kErrPadding}};
    for (const auto& c : cases) {
        Bytes clear = RandomData(48, 3);
        // Only the final byte is set. In the case of 3, the two bytes before it stay random and
        // are not checked.
        clear.back() = c.last;
        auto aes = MakeAES(TAESType::atCBC, TIVMode::rand, TPaddingMode::nopadding);
        const Bytes cipher = StreamEncrypt(*aes, clear);
        // The same component switches to PKCS7, so the same key and the IV read from the input
        // decrypt the unpadded ciphertext.
        aes->SetPaddingMode(TPaddingMode::PKCS7);
        int32_t result = 1;
        const Bytes restored = StreamDecrypt(*aes, cipher, &result);
        EXPECT_EQ(result, c.result) << int(c.last);
        // 48 bytes are three blocks, so the two full blocks (32 bytes) are always written, plus
        // what the padding leaves of the last one. For 3, that is 32 + 13 = 45.
        EXPECT_EQ(restored, Bytes(clear.begin(), clear.begin() + 32 + c.written)) << int(c.last);
        // Progress reaches 100 even when the padding is refused.
        EXPECT_EQ(aes->GetProgress(), 100);
    }
}

TEST(AESStream, ProgressReportsEachChunkThenTheEnd) {
    auto aes = MakeAES(TAESType::atCBC, TIVMode::rand, TPaddingMode::PKCS7);
    std::vector<int32_t> seen;
    RecordChanges(*aes, seen);
    const Bytes clear = RandomData(320000, 4);
    // Setting 7 first makes the reset to 0 at the start a change, so it is recorded.
    aes->SetProgress(7);
    seen.clear();
    const Bytes cipher = StreamEncrypt(*aes, clear);
    // Two chunks give 50 and 100. The final padding step sets 100 again, which is no change and so
    // not recorded.
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 50, 100}));

    // Decryption counts against the size with the IV: 160000 of 320032 is 49%.
    seen.clear();
    StreamDecrypt(*aes, cipher);
    // Each percentage truncates: 320000 of 320032 is 99.99, recorded as 99, and the final padding
    // step then sets 100.
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 49, 99, 100}));

    // Without padding and with the IV read from the input, no final step.
    auto plain = MakeAES(TAESType::atCTR, TIVMode::rand, TPaddingMode::nopadding);
    std::vector<int32_t> plainSeen;
    RecordChanges(*plain, plainSeen);
    StreamDecrypt(*plain, StreamEncrypt(*plain, clear));
    // 320000 of the 320016 bytes, IV included, is 99.99, recorded as 99, and nothing raises it
    // further.
    EXPECT_EQ(plain->GetProgress(), 99);
}

TEST(AESStream, EmptyInputReportsDoneWithoutDividingByZero) {
    for (TPaddingMode padding : {TPaddingMode::PKCS7, TPaddingMode::nopadding}) {
        // ECB writes no IV even in rand mode, so the ciphertext size is the body alone.
        auto aes = MakeAES(TAESType::atECB, TIVMode::rand, padding);
        const Bytes cipher = StreamEncrypt(*aes, {});
        EXPECT_EQ(cipher.size(), padding == TPaddingMode::PKCS7 ? 16u : 0u);
        // An empty input must still end at 100; the percentage is never computed from a total of
        // zero.
        EXPECT_EQ(aes->GetProgress(), 100);
        // Setting 5 means decryption has to set 100 itself.
        aes->SetProgress(5);
        int32_t result = 1;
        EXPECT_TRUE(StreamDecrypt(*aes, cipher, &result).empty());
        EXPECT_EQ(result, 0);
        EXPECT_EQ(aes->GetProgress(), 100);
    }
    // The padding of an empty clear text is a whole block of 16s.
    auto ecb = MakeAES(TAESType::atECB, TIVMode::rand, TPaddingMode::PKCS7);
    // The 16-byte ciphertext of an empty clear text, decrypted without padding, shows the block
    // itself.
    const Bytes sixteens = StreamEncrypt(*ecb, {});
    ecb->SetPaddingMode(TPaddingMode::nopadding);
    EXPECT_EQ(StreamDecrypt(*ecb, sixteens), Bytes(16, 16));
}

TEST(AESStream, TheCounterWrapsFromAllOnesToZero) {
    // IV text of sixteen U+00FF gives the counter ff..ff; its successor is 00..00.
    auto aes = MakeAES(TAESType::atCTR, TIVMode::userdefined, TPaddingMode::nopadding);
    // Sixteen U+00FF become sixteen 0xFF bytes as the counter.
    aes->SetIV(UnicodeString(16, u'\u00ff'));
    const Bytes zeros(32, 0);
    // XOR with zeros leaves the keystream itself: the encryptions of the first and second counter
    // values.
    const Bytes keystream = StreamEncrypt(*aes, zeros);
    auto ecb = MakeAES(TAESType::atECB, TIVMode::rand, TPaddingMode::nopadding);
    // ECB encrypts the counters directly: ff..ff and then 00..00. Equality shows the increment
    // carries through all 16 bytes and wraps to zero.
    Bytes counters(16, 0xff);
    counters.resize(32, 0);
    EXPECT_EQ(keystream, StreamEncrypt(*ecb, counters));
}

TEST(AESStream, ShortCipherTextRaisesBeforeReadingOutsideABuffer) {
    const struct {
        TAESType type;
        TIVMode ivMode;
        TPaddingMode padding;
        size_t size;
        // 1 is what KelvaneCode returns when nothing is raised.
        int32_t code;  // 1: no error
    } cases[] = {
        // The IV is read from the input: -212 below the IV, then -207 below
        // the padded block (the IV is there, the data is not whole blocks).
        {TAESType::atCBC, TIVMode::rand, TPaddingMode::PKCS7, 0, kErrIvInInput},
        {TAESType::atCBC, TIVMode::rand, TPaddingMode::PKCS7, 15, kErrIvInInput},
        {TAESType::atCBC, TIVMode::rand, TPaddingMode::PKCS7, 16, kErrCipherLength},
        {TAESType::atOFB, TIVMode::rand, TPaddingMode::PKCS7, 31, kErrCipherLength},
        {TAESType::atCBC, TIVMode::rand, TPaddingMode::nopadding, 0, kErrIvInInput},
        {TAESType::atCTR, TIVMode::rand, TPaddingMode::nopadding, 5, kErrIvInInput},
        {TAESType::atCTR, TIVMode::rand, TPaddingMode::nopadding, 16, 1},  // IV only: empty text
        // No IV in the input: -207 below one padded block.
        {TAESType::atECB, TIVMode::rand, TPaddingMode::PKCS7, 0, kErrCipherLength},
        {TAESType::atCBC, TIVMode::userdefined, TPaddingMode::PKCS7, 15, kErrCipherLength},
        {TAESType::atECB, TIVMode::rand, TPaddingMode::nopadding, 0, 1},
        // A padded ciphertext is whole blocks.
        {TAESType::atCTR, TIVMode::rand, TPaddingMode::PKCS7, 40, kErrCipherLength},
        {TAESType::atECB, TIVMode::rand, TPaddingMode::PKCS7, 33, kErrCipherLength},
        // Without padding the length check of every mode but CTR comes first.
        {TAESType::atCBC, TIVMode::rand, TPaddingMode::nopadding, 5, kErrClearLength},
    };
    for (const auto& c : cases) {
        // IV mode rand with ECB reads no IV, so the ECB cases fall under the no-IV rule.
        auto aes = MakeAES(c.type, c.ivMode, c.padding);
        TMemoryStream in, out;
        Load(in, RandomData(c.size, 5));
        EXPECT_EQ(KelvaneCode([&] { aes->DecryptStream(in, out); }), c.code) << c.size;
        // The two accepted inputs decrypt to empty text, so empty output holds for every case.
        EXPECT_EQ(out.GetSize(), 0) << c.size;
    }
}

TEST(AESStream, KeyIVAndModeAreCheckedBeforeAnythingIsRead) {
    const Bytes clear = RandomData(40, 6);
    const struct {
        std::function<void(TAESEncryption&)> setUp;
        int32_t code;
        const char* message;
    } cases[] = {
        {[](TAESEncryption&) {}, 0, "Keylength incorrect, must be 16"},  // no key yet
        {[](TAESEncryption& a) {
             // The key is accepted under kl128, and the length change to kl256 is only checked
             // when the operation runs.
             a.SetKey(kKey32.substr(0, 16));
             a.SetKeyLength(TAESKeyLength::kl256);
         },
         0, "Keylength incorrect, must be 32"},
        {[](TAESEncryption& a) {
             // User-defined IV mode with no IV set is refused at operation time.
             a.SetKey(kKey32.substr(0, 16));
             a.SetIVMode(TIVMode::userdefined);
         },
         0, "IV length incorrect, must be 16"},
        {[](TAESEncryption& a) {
             a.SetKey(kKey32.substr(0, 16));
             // 4 lies past the four modes listed in the parameter lists, so it is not a valid
             // mode.
             a.SetAType(static_cast<TAESType>(4));
         },
         kErrMode, "error : in AES, the mode must be ECB, CBC, OFB CTR, MAC or GCM!"},
    };
    for (const auto& c : cases) {
        TAESEncryption aes;
        c.setUp(aes);
        // The same checks must stop both directions before any output.
        for (bool encrypt : {true, false}) {
            TMemoryStream in, out;
            Load(in, clear);
            std::string message;
            EXPECT_EQ(KelvaneCode(
                          [&] {
                              if (encrypt) {
                                  aes.EncryptStream(in, out);
                              } else {
                                  aes.DecryptStream(in, out);
                              }
                          },
                          &message),
                      c.code);
            EXPECT_EQ(message, c.message);
            EXPECT_EQ(out.GetSize(), 0);
        }
    }
    // ECB uses no IV, so none is needed.
    TAESEncryption ecb;
    ecb.SetKey(kKey32.substr(0, 16));
    ecb.SetAType(TAESType::atECB);
    ecb.SetIVMode(TIVMode::userdefined);
    EXPECT_EQ(StreamDecrypt(ecb, StreamEncrypt(ecb, clear)), clear);
}

TEST(AESStream, KeyOrIVOutsideWindows1252IsRefusedByEveryOperation) {
    // Such characters would all become "?": different keys, one guessable key.
    const struct {
        UnicodeString key, iv;
        const char* message;
    } cases[] = {
        {u"这是一个十六个字符的中文密钥啊啊", u"",
         "The key holds a character that has no byte in the code page Windows-1252: U+8FD9 at "
         "position 1"},
        {u"key-Шифр-16-симв", u"",
         "The key holds a character that has no byte in the code page Windows-1252: U+0428 at "
         "position 5"},
        {kKey32.substr(0, 16), u"iv-ЖЖЖЖЖЖЖЖЖЖЖЖЖ",
         "The IV holds a character that has no byte in the code page Windows-1252: U+0416 at "
         "position 4"},
    };
    TempDir dir;
    WriteFileBytes(dir.Native("in"), RandomData(48, 22));
    for (const auto& c : cases) {
        // Every key is 16 code units, so SetKey under kl128 accepts it and only the code-page
        // check can refuse it.
        ASSERT_EQ(c.key.size(), 16u);
        TAESEncryption aes;
        aes.SetKey(c.key);
        // An empty IV in the table means the IV mode stays rand, so only the key is tested.
        if (!c.iv.empty()) {
            aes.SetIVMode(TIVMode::userdefined);
            aes.SetIV(c.iv);
        }
        // The stream, file and text operations all run the same check. Each must give code 0 and
        // the same message, which counts positions from 1.
        const std::function<void()> operations[] = {
            [&] { StreamEncrypt(aes, RandomData(48, 23)); },
            [&] { StreamDecrypt(aes, RandomData(48, 23)); },
            [&] { aes.EncryptFileW(dir.File("in"), dir.File("out")); },
            [&] { aes.DecryptFileW(dir.File("in"), dir.File("out")); },
            [&] { aes.Encrypt(u"message"); },
            [&] { aes.Decrypt(u"00112233445566778899aabbccddeeff"); },
        };
        for (const auto& operation : operations) {
            std::string message;
            EXPECT_EQ(KelvaneCode(operation, &message), 0);
            EXPECT_EQ(message, c.message);
        }
        // No file operation creates the output when the check fails.
        EXPECT_FALSE(FileExists(dir.File("out")));
    }
}

TEST(AESStream, FailedRandomBytesRaiseBeforeAnythingIsWritten) {
    auto aes = MakeAES(TAESType::atCBC, TIVMode::rand, TPaddingMode::PKCS7);
    TMemoryStream in, out;
    Load(in, RandomData(40, 7));
    // The seam makes the next random generation fail. It is cleared right after the call, before
    // any expectation, so later tests are unaffected.
    RandomSetFailureForTesting(1);
    std::string message;
    const int32_t code = KelvaneCode([&] { aes->EncryptStream(in, out); }, &message);
    RandomSetFailureForTesting(0);
    EXPECT_EQ(code, kErrRandom);
    EXPECT_EQ(message, "error : the generation of random int fails!");
    // The random IV is made before anything is written, so a failure leaves the output empty.
    EXPECT_EQ(out.GetSize(), 0);
}

namespace {
// A stream that claims more bytes than it holds (whole blocks more, so only
// the reads fall short).
struct TLyingStream : TMemoryStream {
    // 1600 is 100 whole blocks, so the length checks still pass and only the reads come up short.
    int64_t GetSize() override { return TMemoryStream::GetSize() + 1600; }
};
// A stream that takes at most 100 bytes per write.
struct TChokingStream : TMemoryStream {
    // Any write of more than 100 bytes stores only 100 and returns that count.
    int32_t Write(const void* buffer, int32_t count) override {
        return TMemoryStream::Write(buffer, std::min(count, 100));
    }
};
}  // namespace

TEST(AESStream, AnInputEndingBeforeItsSizeRaisesReadError) {
    // 48 fits in one chunk, and 320000 needs two.
    for (size_t size : {48, 320000}) {
        auto aes = MakeAES(TAESType::atCBC, TIVMode::rand, TPaddingMode::PKCS7);
        const Bytes cipher = StreamEncrypt(*aes, RandomData(size, 8));
        TLyingStream clearIn, cipherIn;
        // The same seed as the encrypted data, so the lying clear stream holds the same bytes.
        const Bytes clear = RandomData(size, 8);
        clearIn.Write(clear.data(), static_cast<int32_t>(clear.size()));
        cipherIn.Write(cipher.data(), static_cast<int32_t>(cipher.size()));
        TMemoryStream out;
        EXPECT_THROW(aes->EncryptStream(clearIn, out), EReadError) << size;
        EXPECT_THROW(aes->DecryptStream(cipherIn, out), EReadError) << size;
    }
}

TEST(AESStream, AnInputShrinkingDuringTheOperationRaisesAndStaysInBounds) {
    // An OnChange handler may cut the input after the first chunk: decryption
    // then lacks its padded block, encryption without padding its whole last
    // block. Neither may read outside the chunk or write a cut block.
    const auto cutAfterFirstChunk = [](TAESEncryption& aes, TMemoryStream& in, int64_t size) {
        // The size is captured by value, and the cut runs only while progress is strictly between
        // 0 and 100, that is, after a chunk and before the end.
        aes.SetOnChange([&aes, &in, size](TComponent*) {
            if (aes.GetProgress() > 0 && aes.GetProgress() < 100)
                in.SetSize(std::min(in.GetSize(), size));
        });
    };
    auto aes = MakeAES(TAESType::atECB, TIVMode::rand, TPaddingMode::PKCS7);
    TMemoryStream cipherIn, out;
    // 2 × 160000 clear bytes give 320016 bytes of ECB ciphertext. The cut to 160000 leaves whole
    // blocks but no padded last block.
    Load(cipherIn, StreamEncrypt(*aes, RandomData(2 * kChunk, 20)));
    cutAfterFirstChunk(*aes, cipherIn, kChunk);
    EXPECT_THROW(aes->DecryptStream(cipherIn, out), EReadError);

    aes = MakeAES(TAESType::atCBC, TIVMode::rand, TPaddingMode::nopadding);
    TMemoryStream clearIn;
    Load(clearIn, RandomData(2 * kChunk, 21));
    // The cut to 160005 leaves a 5-byte partial block that unpadded encryption refuses.
    cutAfterFirstChunk(*aes, clearIn, kChunk + 5);
    EXPECT_EQ(KelvaneCode([&] { aes->EncryptStream(clearIn, out); }), kErrClearLength);
}

TEST(AESStream, AShortWriteRaisesWriteError) {
    auto aes = MakeAES(TAESType::atCBC, TIVMode::rand, TPaddingMode::PKCS7);
    TMemoryStream in;
    // 1000 bytes give a 16-byte IV and 1008 bytes of body, so a write exceeding 100 bytes occurs
    // and comes up short.
    Load(in, RandomData(1000, 9));
    TChokingStream choking;
    EXPECT_THROW(aes->EncryptStream(in, choking), EWriteError);
    // A device that is full fails the first write.
    TFileStream full(u"/dev/full", fmOpenReadWrite);
    EXPECT_THROW(aes->EncryptStream(in, full), EWriteError);
}

TEST(AESStream, AllocationsDoNotGrowWithTheInputAndFailCleanly) {
    auto aes = MakeAES(TAESType::atCBC, TIVMode::rand, TPaddingMode::PKCS7);
    // The fewest plain allocations a small encryption needs...
    int32_t needed = 0;
    // The loop raises the number of plain allocations allowed until a 16-byte encryption succeeds,
    // with a cap of 100.
    while (true) {
        TMemoryStream in, out;
        Load(in, RandomData(16, 10));
        PlainAllocFailAfter(needed);
        try {
            aes->EncryptStream(in, out);
            // The limit is disarmed in both paths before any expectation, so the test framework's
            // own allocations are not affected.
            PlainAllocFailAfter(-1);
            break;
        } catch (const EOutOfMemory&) {
            PlainAllocFailAfter(-1);
            ASSERT_LT(++needed, 100);
        }
    }
    EXPECT_GE(needed, 2);  // at least the two chunk buffers
    // ...are enough for ten chunks and more in both directions.
    const Bytes clear = RandomData(10 * kChunk + 5, 11);
    TMemoryStream in, cipher, restored;
    Load(in, clear);
    // The limit is re-armed before each direction. Succeeding with the same count shows
    // allocations do not grow with the number of chunks.
    PlainAllocFailAfter(needed);
    aes->EncryptStream(in, cipher);
    PlainAllocFailAfter(needed);
    aes->DecryptStream(cipher, restored);
    PlainAllocFailAfter(-1);
    EXPECT_EQ(Contents(restored), clear);
}

// --- Files -------------------------------------------------------------------

TEST(AESFile, RoundTripReplacesAnExistingOutput) {
    TempDir dir;
    const Bytes clear = RandomData(160001, 12);
    WriteFileBytes(dir.Native("clear"), clear);
    // The old output is longer than the new one, so it must be replaced, not partly overwritten.
    WriteFileBytes(dir.Native("cipher"), RandomData(500000, 13));  // longer than the result
    auto aes = MakeAES(TAESType::atCBC, TIVMode::rand, TPaddingMode::PKCS7);
    aes->EncryptFileW(dir.File("clear"), dir.File("cipher"));
    // 160001 clear bytes pad to 160016, and 16 bytes of IV come in front.
    EXPECT_EQ(ReadFileBytes(dir.Native("cipher")).size(), 16 + 160016u);
    EXPECT_EQ(aes->DecryptFileW(dir.File("cipher"), dir.File("restored")), 0);
    EXPECT_EQ(ReadFileBytes(dir.Native("restored")), clear);
    // Both streams were freed: the files open without sharing again.
    TFileStream reopened(dir.File("cipher"), fmOpenReadWrite);
}

TEST(AESFile, DecryptFileReturnsTheBadPaddingResult) {
    TempDir dir;
    Bytes clear = RandomData(48, 14);
    // 200 exceeds 16, so padding is refused when decrypting with PKCS7.
    clear.back() = 200;
    WriteFileBytes(dir.Native("clear"), clear);
    auto aes = MakeAES(TAESType::atOFB, TIVMode::rand, TPaddingMode::nopadding);
    aes->EncryptFileW(dir.File("clear"), dir.File("cipher"));
    aes->SetPaddingMode(TPaddingMode::PKCS7);
    // DecryptFileW returns the padding result instead of raising.
    EXPECT_EQ(aes->DecryptFileW(dir.File("cipher"), dir.File("restored")), kErrPadding);
    // The first two blocks are written, and the refused last block is not.
    EXPECT_EQ(ReadFileBytes(dir.Native("restored")), Bytes(clear.begin(), clear.begin() + 32));
}

TEST(AESFile, AnInputThatCannotBeOpenedLeavesTheOutputUntouched) {
    TempDir dir;
    const Bytes existing = RandomData(100, 15);
    WriteFileBytes(dir.Native("out"), existing);
    auto aes = MakeAES(TAESType::atCBC, TIVMode::rand, TPaddingMode::PKCS7);
    try {
        aes->EncryptFileW(dir.File("missing"), dir.File("out"));
        FAIL() << "no error";
    } catch (const EFOpenError& e) {
        // The message names the input path and the system's reason.
        EXPECT_EQ(UnicodeToUtf8Lenient(e.Message()),
                  "Cannot open file \"" + dir.Native("missing") + "\". No such file or directory");
    }
    EXPECT_THROW(aes->DecryptFileW(dir.File("missing"), dir.File("out")), EFOpenError);
    // The input is opened first, so a missing input stops both operations before the output is
    // opened.
    EXPECT_EQ(ReadFileBytes(dir.Native("out")), existing);
}

TEST(AESFile, SettingsAndSizeAreCheckedBeforeTheOutputIsTouched) {
    TempDir dir;
    const Bytes existing = RandomData(100, 16);
    WriteFileBytes(dir.Native("out"), existing);
    WriteFileBytes(dir.Native("in"), RandomData(20, 17));
    TAESEncryption noKey;
    // No key gives code 0 for the length error in both directions.
    EXPECT_EQ(KelvaneCode([&] { noKey.EncryptFileW(dir.File("in"), dir.File("out")); }), 0);
    EXPECT_EQ(KelvaneCode([&] { noKey.DecryptFileW(dir.File("in"), dir.File("out")); }), 0);
    auto plain = MakeAES(TAESType::atCBC, TIVMode::rand, TPaddingMode::nopadding);
    EXPECT_EQ(KelvaneCode([&] { plain->EncryptFileW(dir.File("in"), dir.File("out")); }),
              kErrClearLength);
    auto padded = MakeAES(TAESType::atCBC, TIVMode::rand, TPaddingMode::PKCS7);
    // 20 bytes hold a 16-byte IV and 4 more, not a whole padded block.
    std::string message;
    EXPECT_EQ(KelvaneCode([&] { padded->DecryptFileW(dir.File("in"), dir.File("out")); }, &message),
              kErrCipherLength);
    EXPECT_EQ(message, "error : in AES, the cipher text must have a length multiple of 128 bits!");
    // All four failures leave the existing output's bytes as they were.
    EXPECT_EQ(ReadFileBytes(dir.Native("out")), existing);
}

TEST(AESFile, AnOutputThatCannotBeOpenedRaisesForTheOutputAndFreesTheInput) {
    TempDir dir;
    WriteFileBytes(dir.Native("in"), RandomData(20, 18));
    auto aes = MakeAES(TAESType::atCBC, TIVMode::rand, TPaddingMode::PKCS7);
    try {
        aes->EncryptFileW(dir.File("in"), dir.File("no-dir/out"));
        FAIL() << "no error";
    } catch (const EFOpenError& e) {
        // The message names the output path, not the input.
        EXPECT_NE(UnicodeToUtf8Lenient(e.Message()).find(dir.Native("no-dir/out")),
                  std::string::npos);
    }
    // The reopen succeeds only because the input stream was freed despite the failure.
    TFileStream reopened(dir.File("in"), fmOpenReadWrite);
}

TEST(AESFile, TheInputAsOutputRaisesOpenErrorAndKeepsTheInput) {
    // The open input is held without sharing: it can be neither deleted nor
    // opened as the output, so a failing run cannot take its bytes with it.
    TempDir dir;
    const Bytes clear = RandomData(200000, 19);
    WriteFileBytes(dir.Native("f"), clear);
    auto aes = MakeAES(TAESType::atCTR, TIVMode::rand, TPaddingMode::PKCS7);
    // The input is held open, so opening the same name as output fails before anything is written.
    EXPECT_THROW(aes->EncryptFileW(dir.File("f"), dir.File("f")), EFOpenError);
    EXPECT_THROW(aes->DecryptFileW(dir.File("f"), dir.File("f")), EFOpenError);
    EXPECT_EQ(ReadFileBytes(dir.Native("f")), clear);
}

namespace {
// What a folder holds: each entry's type and, for a regular file, its bytes
// (a pipe is never read: that would wait for a writer).
using TFolderState = std::map<std::string, std::pair<std::filesystem::file_type, Bytes>>;

// symlink_status describes a link itself without following it. Only regular files are read, so the
// pipe is never opened.
TFolderState FolderState(const TempDir& dir) {
    TFolderState state;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        const auto type = entry.symlink_status().type();
        state[entry.path().filename().string()] = {type, type == std::filesystem::file_type::regular
                                                             ? ReadFileBytes(entry.path().string())
                                                             : Bytes()};
    }
    return state;
}

// The class of the exception action raises, or "none".
std::string FailureKind(const std::function<void()>& action) {
    try {
        action();
    } catch (const EFOpenError&) {
        return "EFOpenError";
    } catch (const EWriteError&) {
        return "EWriteError";
    } catch (const EOutOfMemory&) {
        return "EOutOfMemory";
    } catch (const EKelvane&) {
        return "EKelvane";
    }
    return "none";
}

// Files larger than limit cannot be written while armed: a write beyond it
// fails short (EFBIG) instead of raising SIGXFSZ.
struct TFileSizeLimit {
    explicit TFileSizeLimit(rlim_t limit) {
        // The current limit and the SIGXFSZ disposition are saved so the destructor can restore
        // both.
        getrlimit(RLIMIT_FSIZE, &FSaved);
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the
        // process.
        FSignal = signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = FSaved;
        // Only the soft limit is lowered, so the saved one can be set back without privilege.
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &FSaved);
        signal(SIGXFSZ, FSignal);
    }
    rlimit FSaved{};
    sighandler_t FSignal;
};
}  // namespace

TEST(AESFile, FailuresKeepThePreviousOutputAndLeaveNoStrayFilePipeCoversDeviceNodes) {
    // A device node is refused by the same check as the pipe (not a regular
    // file), so the pipe stands for both and no node need be made.
    const UnicodeString nul(1, u'\0');
    const struct {
        const char* name;
        bool decrypt;
        std::string input, output;  // names in the folder
        std::function<void(const TempDir&)> arrange;
        // The returned pointer's deleter disarms the seam, and a TFileSizeLimit restores the limit
        // when it is released.
        std::function<std::shared_ptr<void>()> arm;  // a failure seam, released to disarm
        const char* expected;
        bool outputHoldsNul = false;
    } cases[] = {
        {"read-only output", false, "clear", "out",
         [](const TempDir& d) { chmod(d.Native("out").c_str(), 0444); }, nullptr, "EFOpenError"},
        {"read-only output, decrypting", true, "cipher", "out",
         [](const TempDir& d) { chmod(d.Native("out").c_str(), 0400); }, nullptr, "EFOpenError"},
        {"pipe as output", false, "clear", "pipe", nullptr, nullptr, "EFOpenError"},
        {"random failure", false, "clear", "out", nullptr,
         [] {
             RandomSetFailureForTesting(1);
             return std::shared_ptr<void>(nullptr, [](void*) { RandomSetFailureForTesting(0); });
         },
         "EKelvane"},
        {"allocation failure", true, "cipher", "out", nullptr,
         [] {
             PlainAllocFailAfter(2);  // the key and IV bytes, not the chunks
             return std::shared_ptr<void>(nullptr, [](void*) { PlainAllocFailAfter(-1); });
         },
         "EOutOfMemory"},
        {"short write", false, "clear", "out", nullptr,
         [] { return std::shared_ptr<void>(std::make_shared<TFileSizeLimit>(100000)); },
         "EWriteError"},
        {"short write, decrypting", true, "cipher", "out", nullptr,
         [] { return std::shared_ptr<void>(std::make_shared<TFileSizeLimit>(100000)); },
         "EWriteError"},
        {"output name holding NUL", false, "clear", "out", nullptr, nullptr, "EFOpenError", true},
        {"pipe as input", false, "pipe", "out", nullptr, nullptr, "EFOpenError"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto aes = MakeAES(TAESType::atCBC, TIVMode::rand, TPaddingMode::PKCS7);
        // A fresh folder per case holds a 200000-byte clear file, its ciphertext, a 1000-byte old
        // output and a pipe.
        WriteFileBytes(dir.Native("clear"), RandomData(200000, 30));
        aes->EncryptFileW(dir.File("clear"), dir.File("cipher"));
        WriteFileBytes(dir.Native("out"), RandomData(1000, 31));
        ASSERT_EQ(mkfifo(dir.Native("pipe").c_str(), 0600), 0);
        // Permissions are changed before the snapshot, so they are part of the expected state.
        if (c.arrange)
            c.arrange(dir);
        // "out" followed by NUL would reach the system as "out".
        const UnicodeString output = dir.File(c.output) + (c.outputHoldsNul ? nul + u".aes" : u"");
        // The snapshot covers every entry, so a leftover temporary file or a changed output both
        // show up.
        const TFolderState before = FolderState(dir);

        // The seam is armed only around the operation; the encryption that made cipher ran
        // unarmed.
        std::shared_ptr<void> seam = c.arm ? c.arm() : nullptr;
        const std::string kind = FailureKind([&] {
            if (c.decrypt) {
                aes->DecryptFileW(dir.File(c.input), output);
            } else {
                aes->EncryptFileW(dir.File(c.input), output);
            }
        });
        // The seam is disarmed before any expectation so a failing check leaves nothing armed.
        seam.reset();

        EXPECT_EQ(kind, c.expected);
        EXPECT_TRUE(FolderState(dir) == before);
    }
}

TEST(AESFile, AFailedCreationReportsItsOwnReason) {
    // A folder its user cannot write to. Root writes anywhere, so as root the
    // operation runs in a child that has become an ordinary user.
    TempDir dir;
    // 0755 lets any user reach the folder's contents, including the unprivileged child below.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));
    WriteFileBytes(dir.Native("test.txt"), RandomData(100, 32));
    chmod(dir.Native("test.txt").c_str(), 0644);
    std::filesystem::create_directory(dir.Native("locked"));
    // 0555 refuses creating files in locked, so creating test.aes fails with permission denied.
    std::filesystem::permissions(dir.Native("locked"), std::filesystem::perms(0555));
    const std::string expected =
        "Cannot open file \"" + dir.Native("locked/test.aes") + "\". Permission denied";

    auto run = [&] {
        auto aes = MakeAES(TAESType::atCBC, TIVMode::rand, TPaddingMode::PKCS7);
        try {
            // The input is readable by any user (0644), so only the output's creation fails.
            aes->EncryptFileW(dir.File("test.txt"), dir.File("locked/test.aes"));
        } catch (const EFOpenError& e) {
            return UnicodeToUtf8Lenient(e.Message());
        }
        return std::string("no error");
    };
    if (geteuid() != 0) {
        EXPECT_EQ(run(), expected);
        return;
    }
    constexpr uid_t kNobody = 65534;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is dropped before the user, as after giving up the root user the process could
        // no longer change its groups.
        const bool asUser =
            setresgid(kNobody, kNobody, kNobody) == 0 && setresuid(kNobody, kNobody, kNobody) == 0;
        // _exit leaves the child without running the test framework's exit handlers. Status 0
        // means it ran as kNobody and got the expected message.
        _exit(asUser && run() == expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << expected;
    // A failed creation leaves no partial file in the locked folder.
    EXPECT_FALSE(std::filesystem::exists(dir.Native("locked/test.aes")));
}
