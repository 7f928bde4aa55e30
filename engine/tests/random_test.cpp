// Random bytes: exactly the count asked for (0 included), fresh bytes on every
// draw, requests beyond one kernel call, and the failure seam.
#include "engine/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/tests/seams/failure_seams.h"

namespace {

using Draw = ErrorCode (*)(uint32_t, uint8_t*);
const Draw kEntries[] = {RandomBytes, RandomBytesAlt};

constexpr uint8_t kCanary = 0xa5;

// Restores the provider even when an assertion leaves the test early.
struct FailingProvider {
    FailingProvider() { RandomSetFailureForTesting(1); }
    ~FailingProvider() { RandomSetFailureForTesting(0); }
};

bool AllEqual(const std::vector<uint8_t>& v, size_t from, size_t to, uint8_t value) {
    return std::all_of(v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(to),
                       [value](uint8_t b) { return b == value; });
}

TEST(RandomBytes, FillsExactlyTheCountAskedFor) {
    for (Draw draw : kEntries) {
        for (uint32_t count : {0u, 1u, 12u, 16u, 257u}) {
            SCOPED_TRACE(count);
            std::vector<uint8_t> buffer(count + 8, kCanary);
            ASSERT_EQ(draw(count, buffer.data()), 0);
            EXPECT_TRUE(AllEqual(buffer, count, buffer.size(), kCanary));
            // 12 or more random bytes all equal to the canary would be a broken provider.
            if (count >= 12) {
                EXPECT_FALSE(AllEqual(buffer, 0, count, kCanary));
            }
        }
    }
}

TEST(RandomBytes, TwoDrawsDiffer) {
    for (Draw draw : kEntries) {
        std::vector<uint8_t> a(32), b(32);
        ASSERT_EQ(draw(32, a.data()), 0);
        ASSERT_EQ(draw(32, b.data()), 0);
        EXPECT_NE(a, b);
    }
}

// One getrandom call returns at most 32 MiB - 1 bytes, so this needs the loop.
TEST(RandomBytes, FillsARequestLargerThanOneKernelCall) {
    const uint32_t count = (32u << 20) + 4096;
    std::vector<uint8_t> buffer(count + 1, 0);
    buffer[count] = kCanary;
    ASSERT_EQ(RandomBytes(count, buffer.data()), 0);
    EXPECT_FALSE(AllEqual(buffer, count - 4096, count, 0));
    EXPECT_EQ(buffer[count], kCanary);
}

TEST(RandomBytes, FailingProviderGivesMinus12AndLeavesTheBufferUntouched) {
    for (Draw draw : kEntries) {
        FailingProvider failing;
        for (uint32_t count : {0u, 16u}) {
            std::vector<uint8_t> buffer(16, kCanary);
            EXPECT_EQ(draw(count, buffer.data()), kErrRandom);
            EXPECT_TRUE(AllEqual(buffer, 0, buffer.size(), kCanary));
        }
    }
    std::vector<uint8_t> buffer(16, kCanary);
    EXPECT_EQ(RandomBytes(16, buffer.data()), 0);  // the seam switches back off
}

}  // namespace
