// GF(2^128) products (bitwise and table) against a plain reference, the GCM
// helper steps and their edges, the AAD from memory and from files, the block
// steps composed into the published GCM test cases with both multipliers, and
// the bit routines shared with CMAC.
#include "engine/ghash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/aes.h"
#include "engine/modes.h"
#include "engine/tests/gcm_test_support.h"

namespace {

using talvor::test::BitsOf;
using talvor::test::Block;
using talvor::test::Bytes;
using talvor::test::Hex;
using talvor::test::OpenSslSeal;
using talvor::test::Ptr;
using talvor::test::PublishedCase;
using talvor::test::PublishedCases;
using talvor::test::RandomVector;
using talvor::test::ScratchDir;
using talvor::test::WriteWholeFile;

// SP 800-38D Algorithm 1 on bytes, written independently of the engine.
Bytes ReferenceProduct(const Bytes& x, const Bytes& y) {
    // z accumulates the product, and v starts as y and is multiplied by one more power of the
    // field variable after each bit of x.
    Bytes z(16, 0);
    Bytes v = y;
    for (int i = 0; i < 128; ++i) {
        // Bits of x are taken from the top bit of byte 0 downward, so i = 0 tests x[0] & 0x80 and
        // i = 127 tests x[15] & 0x01.
        if ((x[i / 8] >> (7 - i % 8)) & 1)
            for (int k = 0; k < 16; ++k) z[k] ^= v[k];
        // The low bit must be read before the shift below discards it.
        bool low = v[15] & 1;
        // This shifts the 16-byte value right by one bit, carrying each byte's low bit into the
        // top bit of the next byte.
        for (int k = 15; k > 0; --k) v[k] = static_cast<uint8_t>((v[k] >> 1) | (v[k - 1] << 7));
        v[0] >>= 1;
        // When a bit falls off the end, v is reduced by XOR with R, whose only nonzero byte is the
        // first, 0xE1. For x = FieldOne(), only bit 0 is set, so z becomes y in the first round
        // and never changes again.
        if (low)
            v[0] ^= 0xE1;
    }
    return z;
}

// Wraps the engine's bitwise product, checks its status and returns the 16 bytes for easy
// comparison.
Bytes Product(const Bytes& x, const Bytes& y) {
    AESBlock out;
    EXPECT_EQ(GFMultiply128(x.data(), y.data(), out), kErrSuccess);
    return Block(out);
}

// The field element one in GCM's bit order: only the top bit of byte 0 is set, which is the bit
// ReferenceProduct reads first.
Bytes FieldOne() {
    Bytes one(16, 0);
    one[0] = 0x80;
    return one;
}

TEST(GFMultiply128, FieldOneIsTheIdentity) {
    std::mt19937 rng(1);
    // Identity is checked on both sides, for eight random elements.
    for (int n = 0; n < 8; ++n) {
        Bytes x = RandomVector(rng, 16);
        EXPECT_EQ(Product(x, FieldOne()), x);
        EXPECT_EQ(Product(FieldOne(), x), x);
    }
}

TEST(GFMultiply128, PublishedProductOfTestCaseTwo) {
    // GCM test case 2: X1 = C1 * H.
    Bytes h = Hex("66e94bd4ef8a2c3b884cfa59ca342b2e");
    Bytes c = Hex("0388dace60b6a392f328c2b971b2fe78");
    EXPECT_EQ(Product(c, h), Hex("5e2ec746917062882c85b0685353deb7"));
}

TEST(GFMultiply128, MatchesReferenceCommutesAndAllowsAliasing) {
    std::mt19937 rng(2);
    for (int n = 0; n < 300; ++n) {
        Bytes x = RandomVector(rng, 16);
        Bytes y = RandomVector(rng, 16);
        // Rounds 0 and 1 force an all-ones x and a zero y. The zero y must give a zero product
        // both ways.
        if (n == 0)
            x.assign(16, 0xFF);
        if (n == 1)
            y.assign(16, 0);
        Bytes expected = ReferenceProduct(x, y);
        EXPECT_EQ(Product(x, y), expected);
        EXPECT_EQ(Product(y, x), expected);
        Bytes inX = x;
        // The output overlaps the first input here and the second input below, so the engine must
        // read its inputs before overwriting them.
        GFMultiply128(inX.data(), y.data(), inX.data());
        EXPECT_EQ(inX, expected);
        Bytes inY = y;
        GFMultiply128(x.data(), inY.data(), inY.data());
        EXPECT_EQ(inY, expected);
    }
}

TEST(GHASHTable, EveryEntryIsTheProductOfItsOneByteBlock) {
    std::mt19937 rng(3);
    Bytes h = RandomVector(rng, 16);
    // The table is prefilled with 0xAA so that any entry the builder fails to write shows up as
    // wrong.
    std::vector<uint8_t> table(kGHASHTableSize, 0xAA);
    ASSERT_EQ(GHASHBuildTable(h.data(), table.data()), kErrSuccess);
    for (int position = 0; position < 16; ++position) {
        for (int value = 0; value < 256; ++value) {
            Bytes single(16, 0);
            single[position] = static_cast<uint8_t>(value);
            // Each byte position owns 256 entries of 16 bytes. For example, position 1 with value
            // 3 starts at 16 * (256 + 3) = 4144.
            const uint8_t* entry = table.data() + 16 * (256 * position + value);
            ASSERT_EQ(Block(entry), ReferenceProduct(single, h)) << position << " " << value;
        }
        // The entry for value 0 at each position must be all zeros, since the zero block times H
        // is zero.
        EXPECT_EQ(Block(table.data() + 16 * 256 * position), Bytes(16, 0));
    }
}

TEST(GHASHTable, TableProductEqualsBitwiseProduct) {
    std::mt19937 rng(4);
    Bytes h = RandomVector(rng, 16);
    std::vector<uint8_t> table(kGHASHTableSize);
    GHASHBuildTable(h.data(), table.data());
    for (int n = 0; n < 300; ++n) {
        Bytes x = RandomVector(rng, 16);
        // Rounds 0 and 1 force the zero and all-ones inputs.
        if (n == 0)
            x.assign(16, 0);
        if (n == 1)
            x.assign(16, 0xFF);
        AESBlock out;
        ASSERT_EQ(GFMultiplyTable(x.data(), out, table.data()), kErrSuccess);
        EXPECT_EQ(Block(out), Product(x, h));

        Bytes block = RandomVector(rng, 16);
        Bytes bitwise = RandomVector(rng, 16);
        // Both update steps start from the same random running value and fold in the same block,
        // so they must end equal.
        Bytes tabled = bitwise;
        GHASHUpdate(h.data(), block.data(), bitwise.data());
        GHASHUpdateTable(block.data(), tabled.data(), table.data());
        EXPECT_EQ(tabled, bitwise);
    }
}

TEST(GCMIncrement32, WrapsInTheLastFourBytesOnly) {
    struct Case {
        const char* before;
        const char* after;
    };
    // The gap in each string sets the 12-byte prefix apart from the 32-bit counter. The first case
    // shows the carry stopping at byte 12: ffffffff wraps to 00000000 and the cc byte is
    // unchanged.
    const Case cases[] = {
        {"0102030405060708090a0bcc ffffffff", "0102030405060708090a0bcc 00000000"},
        {"0102030405060708090a0b0c 00ffffff", "0102030405060708090a0b0c 01000000"},
        {"ffffffffffffffffffffffff fffffffe", "ffffffffffffffffffffffff ffffffff"},
        {"00000000000000000000000000000000", "00000000000000000000000000000001"},
    };
    for (const auto& c : cases) {
        Bytes block = Hex(c.before);
        EXPECT_EQ(GCMIncrement32(block.data()), kErrSuccess);
        EXPECT_EQ(block, Hex(c.after)) << c.before;
    }
}

TEST(GCMLengthBlock, BigEndianSixtyFourBitFields) {
    struct Case {
        uint64_t aadBits;
        uint64_t textBits;
        const char* expected;
    };
    // The AAD bit count comes first, then the text bit count, each as an 8-byte big-endian field.
    // 160 = 0xa0 and 480 = 0x1e0 are the bit counts of 20 and 60 bytes. In the last case, 2^39 -
    // 256 = 0x7fffffff00.
    const Case cases[] = {
        {160, 480, "00000000000000a0 00000000000001e0"},
        {0xFFFFFFFFu, 0, "00000000ffffffff 0000000000000000"},
        {0, 0, "0000000000000000 0000000000000000"},
        // Data and AAD of 2^29 bytes and more keep their high bits.
        {uint64_t{1} << 32, (uint64_t{1} << 39) - 256, "0000000100000000 0000007fffffff00"},
    };
    for (const auto& c : cases) {
        AESBlock out;
        EXPECT_EQ(GCMLengthBlock(c.aadBits, c.textBits, out), kErrSuccess);
        EXPECT_EQ(Block(out), Hex(c.expected));
    }
}

// GHASH of whole 16-byte pieces, by the engine's bitwise step.
Bytes Ghash(const Bytes& h, const std::vector<Bytes>& pieces) {
    // Starts from zero, and every piece must already be 16 bytes, padded by the caller.
    Bytes x(16, 0);
    for (const auto& piece : pieces) GHASHUpdate(h.data(), piece.data(), x.data());
    return x;
}

TEST(GCMPreCounterBlock, ZeroLengthLeavesJ0Zero) {
    Bytes h = Hex("66e94bd4ef8a2c3b884cfa59ca342b2e");
    uint8_t iv = 0x5A;
    AESBlock j0 = {0};
    // A zero IV length must leave j0 zero. That is also the GHASH of an all-zero length block,
    // since zero times H is zero.
    EXPECT_EQ(GCMPreCounterBlock(h.data(), &iv, 0, j0), kErrSuccess);
    EXPECT_EQ(Block(j0), Bytes(16, 0));
}

TEST(GCMPreCounterBlock, FoldsPaddedIvThenLengthBlock) {
    std::mt19937 rng(5);
    Bytes h = RandomVector(rng, 16);
    // 40 random bytes, enough to cover the 37 bytes that the 296-bit case reads.
    Bytes iv = RandomVector(rng, 40);
    struct Case {
        uint32_t ivBits;
        std::vector<Bytes> pieces;
    };
    Bytes first(iv.begin(), iv.begin() + 16);
    Bytes second(iv.begin() + 16, iv.begin() + 32);
    // The 296-bit IV ends with 5 bytes (32..36), zero-padded to a full piece.
    Bytes tail(16, 0);
    std::copy(iv.begin() + 32, iv.begin() + 37, tail.begin());
    Bytes partial(16, 0);  // 100 bits: 12 bytes and the top 4 bits of the 13th
    std::copy(iv.begin(), iv.begin() + 12, partial.begin());
    partial[12] = iv[12] & 0xF0;
    // Each case folds the zero-padded IV pieces and then a length block whose first half is zero
    // and whose second half is the IV length in bits: 0x80 = 128, 0x128 = 296 and 0x64 = 100.
    const Case cases[] = {
        {128, {first, Hex("0000000000000000 0000000000000080")}},
        {296, {first, second, tail, Hex("0000000000000000 0000000000000128")}},
        {100, {partial, Hex("0000000000000000 0000000000000064")}},
    };
    for (const auto& c : cases) {
        // j0 starts at zero, the same start Ghash uses.
        AESBlock j0 = {0};
        EXPECT_EQ(GCMPreCounterBlock(h.data(), iv.data(), c.ivBits, j0), kErrSuccess);
        EXPECT_EQ(Block(j0), Ghash(h, c.pieces)) << c.ivBits;
    }
}

TEST(GCMPreCounterBlock, BitsBeyondAPartialLastByteAreIgnored) {
    std::mt19937 rng(6);
    Bytes h = RandomVector(rng, 16);
    Bytes iv = RandomVector(rng, 13);
    // 100 bits span 13 bytes, and only the top four bits (0xF0) of byte 12 belong to the IV.
    Bytes other = iv;
    other[12] ^= 0x0F;  // below the 100th bit
    AESBlock a = {0};
    AESBlock b = {0};
    GCMPreCounterBlock(h.data(), iv.data(), 100, a);
    GCMPreCounterBlock(h.data(), other.data(), 100, b);
    EXPECT_EQ(Block(a), Block(b));
    other[12] ^= 0x10;  // the 100th bit itself
    AESBlock c = {0};
    GCMPreCounterBlock(h.data(), other.data(), 100, c);
    EXPECT_NE(Block(a), Block(c));
}

TEST(GHASHAdditionalData, HashesWholeBytesInZeroPaddedPieces) {
    std::mt19937 rng(7);
    Bytes h = RandomVector(rng, 16);
    Bytes aad = RandomVector(rng, 20);
    Bytes start = RandomVector(rng, 16);
    Bytes piece1(aad.begin(), aad.begin() + 16);
    Bytes piece2(16, 0);
    std::copy(aad.begin() + 16, aad.end(), piece2.begin());
    Bytes twelve(16, 0);
    std::copy(aad.begin(), aad.begin() + 12, twelve.begin());

    struct Case {
        uint32_t aadBits;
        std::vector<Bytes> pieces;
    };
    // The 100-bit and 96-bit cases expect the same single piece of 12 bytes. Unlike the
    // pre-counter block, a partial last byte of AAD is dropped rather than masked in. 160 bits
    // fold one whole piece and 4 zero-padded bytes, and 0 bits change nothing.
    const Case cases[] = {{0, {}}, {160, {piece1, piece2}}, {100, {twelve}}, {96, {twelve}}};
    for (const auto& c : cases) {
        // x starts from a random value, so the function must fold into the existing running value
        // rather than reset it.
        Bytes x = start;
        EXPECT_EQ(GHASHAdditionalData(h.data(), aad.data(), x.data(), c.aadBits), kErrSuccess);
        Bytes expected = start;
        for (const auto& p : c.pieces) GHASHUpdate(h.data(), p.data(), expected.data());
        EXPECT_EQ(x, expected) << c.aadBits;
    }
}

TEST(GHASHAdditionalDataFile, FileContentsFoldLikeMemory) {
    ScratchDir dir;
    std::mt19937 rng(8);
    Bytes h = RandomVector(rng, 16);
    // 5000 bytes: more than one read of the file, ending in a partial piece.
    for (size_t size : {size_t{0}, size_t{16}, size_t{40}, size_t{5000}}) {
        Bytes aad = RandomVector(rng, size);
        std::string path = dir.Path("aad" + std::to_string(size));
        WriteWholeFile(path, aad);
        // x starts at 0x11 bytes and the count at 7, which shows that both accumulate onto what is
        // already there.
        Bytes x(16, 0x11);
        uint64_t count = 7;
        ASSERT_EQ(GHASHAdditionalDataFile(h.data(), path.c_str(), x.data(), &count), kErrSuccess);
        Bytes expected(16, 0x11);
        GHASHAdditionalData(h.data(), Ptr(aad), expected.data(), 8 * size);
        EXPECT_EQ(x, expected) << size;
        // The count grows by the AAD length in bits. For example, 5000 bytes add 40000 to the
        // starting 7.
        EXPECT_EQ(count, 7 + 8 * size);
    }
}

TEST(GHASHAdditionalDataFile, EmptyPathMissingFileAndFailedRead) {
    ScratchDir dir;
    Bytes h(16, 0x42);
    Bytes x(16, 0x33);
    uint64_t count = 5;
    // An empty path succeeds and changes nothing, so it is treated as having no AAD.
    EXPECT_EQ(GHASHAdditionalDataFile(h.data(), "", x.data(), &count), kErrSuccess);
    EXPECT_EQ(GHASHAdditionalDataFile(h.data(), dir.Path("missing").c_str(), x.data(), &count),
              kErrFile);
    // A folder opens for reading but every read fails: a failure, not an empty AAD.
    EXPECT_EQ(GHASHAdditionalDataFile(h.data(), dir.Path("").c_str(), x.data(), &count), kErrFile);
    // After all three calls, x and count still hold their starting values, so neither failure left
    // partial work behind.
    EXPECT_EQ(x, Bytes(16, 0x33));
    EXPECT_EQ(count, 5u);
}

// nk counts the key in 32-bit words: 16, 24 or 32 bytes give 4, 6 or 8. h starts as the zero
// block.
struct Keyed {
    AESKeySchedule w;
    int32_t nk;
    AESBlock h = {0};
    explicit Keyed(const Bytes& key) : nk(static_cast<int32_t>(key.size() / 4)) {
        AESKeyExpansion(key.data(), w, static_cast<uint32_t>(nk));
        // Encrypting the zero block in place turns h into E_K(0), the hash key every GHASH step
        // below uses.
        AESCipher(h, h, w, nk);
    }
};

// A published case composed from the steps: the loops for whole blocks, the
// partial block by hand, the tag; bitwise or through the table.
void ComposeCase(const PublishedCase& c, bool useTable) {
    SCOPED_TRACE("case " + std::to_string(c.number) + (useTable ? " table" : " bitwise"));
    Bytes key = Hex(c.key), plain = Hex(c.plaintext), aad = Hex(c.aad), iv = Hex(c.iv);
    Keyed k(key);
    std::vector<uint8_t> table(kGHASHTableSize);
    // The table is built from h once per case and serves every table step that follows.
    GHASHBuildTable(k.h, table.data());

    AESBlock x = {0};
    // The AAD is folded into x before any ciphertext, the order GHASH requires.
    GHASHAdditionalData(k.h, Ptr(aad), x, BitsOf(aad));
    AESBlock j0 = {0};
    // A 12-byte IV becomes j0 directly, as the IV followed by 00 00 00 01. Any other length goes
    // through GCMPreCounterBlock.
    if (iv.size() == 12) {
        std::memcpy(j0, iv.data(), 12);
        j0[15] = 1;
    } else {
        GCMPreCounterBlock(k.h, iv.data(), BitsOf(iv), j0);
    }
    AESBlock counter;
    // Only the copy advances, so j0 stays intact for masking the tag at the end.
    std::memcpy(counter, j0, 16);
    // The length is rounded down to whole blocks: 60 gives 48, 64 gives 64 and 0 gives 0.
    const uint32_t whole = static_cast<uint32_t>(plain.size() / 16 * 16);
    Bytes out(plain.size());
    ErrorCode status =
        useTable ? AESGCMEncryptBlocksTable(Ptr(plain), whole, out.data(), k.w, k.nk, x, counter,
                                            table.data())
                 : AESGCMEncryptBlocks(Ptr(plain), whole, out.data(), k.w, k.nk, x, counter, k.h);
    ASSERT_EQ(status, kErrSuccess);
    // Only the 60-byte plaintexts reach this branch, each with a 12-byte tail.
    if (whole < plain.size()) {
        AESBlock piece = {0};
        AESBlock keystream;
        // The block loop leaves the counter at the last value it used, so it is incremented before
        // the tail's keystream block.
        GCMIncrement32(counter);
        AESCipher(counter, keystream, k.w, k.nk);
        // Bytes of piece past the tail stay zero, so GHASH sees the zero-padded ciphertext.
        for (size_t i = whole; i < plain.size(); ++i)
            piece[i - whole] = plain[i] ^ keystream[i - whole];
        std::memcpy(out.data() + whole, piece, plain.size() - whole);
        if (useTable) {
            GHASHUpdateTable(piece, x, table.data());
        } else {
            GHASHUpdate(k.h, piece, x);
        }
    }
    AESBlock lengths;
    AESBlock tag;
    GCMLengthBlock(8 * aad.size(), 8 * plain.size(), lengths);
    // XOR with the length block followed by a multiply by H is one more GHASH step, done by hand.
    XorBlock(x, lengths, x);
    if (useTable) {
        GFMultiplyTable(x, tag, table.data());
    } else {
        GFMultiply128(x, k.h, tag);
    }
    AESBlock e0;
    // The tag is masked with E_K(j0), the pre-counter block itself rather than any incremented
    // counter.
    AESCipher(j0, e0, k.w, k.nk);
    XorBlock(tag, e0, tag);
    EXPECT_EQ(out, Hex(c.ciphertext));
    EXPECT_EQ(Block(tag), Hex(c.tag));
}

TEST(GCMBlockSteps, ComposePublishedCasesWithBothMultipliers) {
    for (const auto& c : PublishedCases()) {
        ComposeCase(c, false);
        ComposeCase(c, true);
    }
}

TEST(GCMBlockSteps, PublishedCasesAgreeWithOpenSsl) {
    for (const auto& c : PublishedCases()) {
        // Checks the published table against OpenSSL without the engine, so a copying error in the
        // table is not blamed on the engine.
        auto sealed = OpenSslSeal(Hex(c.key), Hex(c.iv), Hex(c.aad), Hex(c.plaintext));
        EXPECT_EQ(sealed.ciphertext, Hex(c.ciphertext)) << c.number;
        EXPECT_EQ(sealed.tag, Hex(c.tag)) << c.number;
    }
}

using BlocksFn = ErrorCode (*)(const uint8_t*, uint32_t, uint8_t*, const uint8_t*, int32_t,
                               uint8_t*, uint8_t*, const uint8_t*);

TEST(GCMBlockLoops, EmptyRunAndPartialRun) {
    Keyed k(Bytes(16, 7));
    std::vector<uint8_t> table(kGHASHTableSize);
    GHASHBuildTable(k.h, table.data());
    // All four loops share one signature. The last argument is H for the bitwise loops and the
    // table for the table loops.
    const std::pair<BlocksFn, const uint8_t*> loops[] = {
        {AESGCMEncryptBlocks, k.h},
        {AESGCMEncryptBlocksTable, table.data()},
        {AESGCMDecryptBlocks, k.h},
        {AESGCMDecryptBlocksTable, table.data()},
    };
    for (const auto& [loop, multiplier] : loops) {
        Bytes in(32, 0x5C), out(32, 0xEE), x(16, 0x21), counter(16, 0x44);
        // A zero length succeeds without doing anything.
        EXPECT_EQ(loop(in.data(), 0, out.data(), k.w, k.nk, x.data(), counter.data(), multiplier),
                  kErrSuccess);
        // 24 bytes is not a whole number of blocks, so the call is refused.
        EXPECT_EQ(loop(in.data(), 24, out.data(), k.w, k.nk, x.data(), counter.data(), multiplier),
                  kErrBlockLength);
        // These checks follow both calls, so neither call touched the output, x or the counter.
        EXPECT_EQ(out, Bytes(32, 0xEE));
        EXPECT_EQ(x, Bytes(16, 0x21));
        EXPECT_EQ(counter, Bytes(16, 0x44));
    }
}

TEST(GCMBlockLoops, RoundTripInPlaceCounterWrapAndAgreement) {
    std::mt19937 rng(9);
    Keyed k(RandomVector(rng, 32));
    std::vector<uint8_t> table(kGHASHTableSize);
    GHASHBuildTable(k.h, table.data());
    Bytes plain = RandomVector(rng, 16 * 7);
    // The counter word ends in fffffffd, so the seven blocks cross the 32-bit wrap.
    Bytes start = Hex("a1a2a3a4a5a6a7a8a9aaabac fffffffd");

    // Both encryptions start from zero x and the same counter, one in place and bitwise, the other
    // to a separate buffer with the table.
    Bytes c1 = plain, x1(16, 0), n1 = start;  // in place, bitwise
    ASSERT_EQ(AESGCMEncryptBlocks(c1.data(), 112, c1.data(), k.w, k.nk, x1.data(), n1.data(), k.h),
              kErrSuccess);
    Bytes c2(112), x2(16, 0), n2 = start;  // separate output, table
    ASSERT_EQ(AESGCMEncryptBlocksTable(plain.data(), 112, c2.data(), k.w, k.nk, x2.data(),
                                       n2.data(), table.data()),
              kErrSuccess);
    EXPECT_EQ(c1, c2);
    EXPECT_EQ(x1, x2);
    // Seven increments from ..fffffffd wrap to ..00000004; bytes 0..11 stay.
    EXPECT_EQ(n1, Hex("a1a2a3a4a5a6a7a8a9aaabac 00000004"));
    EXPECT_EQ(n2, n1);

    // The keystream is E_K(inc32(counter)) block by block.
    Bytes ctr = start;
    for (int b = 0; b < 7; ++b) {
        GCMIncrement32(ctr.data());
        AESBlock ks;
        AESCipher(ctr.data(), ks, k.w, k.nk);
        for (int i = 0; i < 16; ++i) ASSERT_EQ(c1[16 * b + i], plain[16 * b + i] ^ ks[i]);
    }

    // Decryption is given the ciphertext. Its running value y must equal x1, because GHASH covers
    // the ciphertext in both directions.
    Bytes p1 = c1, y1(16, 0), m1 = start;
    ASSERT_EQ(AESGCMDecryptBlocks(p1.data(), 112, p1.data(), k.w, k.nk, y1.data(), m1.data(), k.h),
              kErrSuccess);
    Bytes p2(112), y2(16, 0), m2 = start;
    ASSERT_EQ(AESGCMDecryptBlocksTable(c2.data(), 112, p2.data(), k.w, k.nk, y2.data(), m2.data(),
                                       table.data()),
              kErrSuccess);
    EXPECT_EQ(p1, plain);
    EXPECT_EQ(p2, plain);
    EXPECT_EQ(y1, x1);
    EXPECT_EQ(y2, x1);
}

TEST(TruncateBits, LeftmostBitsInWholeBytes) {
    Bytes src = Hex("f1e2d3c4b5a6978877665544332211ff");
    struct Case {
        uint32_t nbits;
        size_t written;
        uint8_t lastMask;
    };
    // written is nbits rounded up to bytes, and lastMask keeps only the bits of the final byte
    // that fall within nbits. For example, 100 bits write 13 bytes with mask 0xF0, 7 bits write 1
    // byte with mask 0xFE, and 0 bits write nothing.
    const Case cases[] = {{0, 0, 0},       {1, 1, 0x80},    {8, 1, 0xFF},  {100, 13, 0xF0},
                          {127, 16, 0xFE}, {128, 16, 0xFF}, {12, 2, 0xF0}, {7, 1, 0xFE}};
    for (const auto& c : cases) {
        // 17 bytes of 0xAB: byte 16 would catch a write past one block, and the others catch
        // writes past written.
        Bytes dst(17, 0xAB);
        EXPECT_EQ(TruncateBits(c.nbits, src.data(), dst.data()), kErrSuccess);
        for (size_t i = 0; i + 1 < c.written; ++i) EXPECT_EQ(dst[i], src[i]) << c.nbits;
        if (c.written > 0) {
            EXPECT_EQ(dst[c.written - 1], src[c.written - 1] & c.lastMask);
        }
        for (size_t i = c.written; i < dst.size(); ++i) EXPECT_EQ(dst[i], 0xAB) << c.nbits;

        Bytes inPlace = src;
        TruncateBits(c.nbits, inPlace.data(), inPlace.data());
        for (size_t i = 0; i < c.written; ++i) EXPECT_EQ(inPlace[i], dst[i]);
    }
}

TEST(TruncateBits, MoreThanOneBlockIsRefused) {
    Bytes src(32, 0x77), dst(32, 0);
    // 129 bits is more than one block, so the call is refused and dst is left untouched.
    EXPECT_EQ(TruncateBits(129, src.data(), dst.data()), kErrTagLength);
    EXPECT_EQ(dst, Bytes(32, 0));
}

TEST(BitRoutines, TestBitsCountFromEitherEndOfEachByte) {
    // High-first bit i is bit 7 - i % 8 of byte i / 8, and low-first bit i is bit i % 8 of that
    // byte. For example, the 0x40 in byte 2 is bit 17 high-first and bit 22 low-first.
    Bytes data = Hex("80 01 40 00 00 00 00 00 00 00 00 00 00 00 00 03");
    std::vector<uint32_t> high, low;
    for (uint32_t i = 0; i < 128; ++i) {
        if (TestBitHighFirst(data.data(), i))
            high.push_back(i);
        if (TestBitLowFirst(data.data(), i))
            low.push_back(i);
        // The result is 0 or 1, not the masked byte.
        EXPECT_LE(TestBitHighFirst(data.data(), i), 1);
    }
    EXPECT_EQ(high, (std::vector<uint32_t>{0, 15, 17, 126, 127}));
    EXPECT_EQ(low, (std::vector<uint32_t>{7, 8, 22, 120, 121}));
}

TEST(BitRoutines, OneBitShifts) {
    struct Case {
        const char* in;
        const char* right;
        const char* left;
    };
    // The shifts treat the block as one big-endian number, so carries cross byte boundaries. A 01
    // in byte 0 shifted right becomes 80 in byte 1, and an 80 in byte 15 shifted left becomes 01
    // in byte 14. The bit shifted out at either end is lost.
    const Case cases[] = {
        {"00000000000000000000000000000001", "00000000000000000000000000000000",
         "00000000000000000000000000000002"},
        {"01000000000000000000000000000000", "00800000000000000000000000000000",
         "02000000000000000000000000000000"},
        {"80000000000000000000000000000000", "40000000000000000000000000000000",
         "00000000000000000000000000000000"},
        {"00000000000000000000000000000080", "00000000000000000000000000000040",
         "00000000000000000000000000000100"},
        {"ffffffffffffffffffffffffffffffff", "7fffffffffffffffffffffffffffffff",
         "fffffffffffffffffffffffffffffffe"},
    };
    for (const auto& c : cases) {
        Bytes block = Hex(c.in);
        EXPECT_EQ(BlockShiftRight1(block.data()), kErrSuccess);
        EXPECT_EQ(block, Hex(c.right)) << c.in;
        Bytes out(16);
        // The left shift is checked out of place here and in place just below.
        EXPECT_EQ(BlockShiftLeft1(Hex(c.in).data(), out.data()), kErrSuccess);
        EXPECT_EQ(out, Hex(c.left)) << c.in;
        Bytes same = Hex(c.in);
        BlockShiftLeft1(same.data(), same.data());
        EXPECT_EQ(same, Hex(c.left));
    }
}

}  // namespace
