// Plain allocation, its failure seam and the owning buffer.
#include "runtime/Memory.h"

#include <gtest/gtest.h>

#include <cstring>

#include "runtime/Exception.h"

TEST(PlainAlloc, FailsWithoutThrowingWhenTheSeamSaysSo) {
    // PlainAllocFailAfter(1) lets one more allocation succeed and fails the next, and -1 turns the
    // seam off. The seam is reset before the checks so it cannot outlive this test.
    PlainAllocFailAfter(1);
    void* first = PlainAlloc(16);
    void* second = PlainAlloc(16);
    PlainAllocFailAfter(-1);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    PlainFree(first);
    // PlainFree accepts nullptr, and PlainAlloc(0) still returns a non-null block.
    PlainFree(nullptr);
    void* empty = PlainAlloc(0);
    EXPECT_NE(empty, nullptr);
    PlainFree(empty);
}

TEST(PlainBuffer, HoldsContentThenATerminatingZero) {
    const uint8_t bytes[] = {0x41, 0x00, 0x42};
    // CopyOf keeps embedded zeros: Size counts the three content bytes, and a zero follows at
    // Data()[3], outside Size.
    TPlainBuffer copy = TPlainBuffer::CopyOf(bytes, sizeof bytes);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy.Size(), 3u);
    EXPECT_EQ(std::memcmp(copy.Data(), bytes, 3), 0);
    EXPECT_EQ(copy.Data()[3], 0);

    // Even an empty copy gets the terminating zero, so Data() points at a readable byte.
    TPlainBuffer empty = TPlainBuffer::CopyOf(nullptr, 0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty.Size(), 0u);
    EXPECT_EQ(empty.Data()[0], 0);
}

TEST(PlainBuffer, ReleaseHandsTheBlockToTheCaller) {
    TPlainBuffer buffer = TPlainBuffer::Allocate(4);
    // Release leaves the buffer empty and false. The caller now owns the block, including its
    // terminator at index 4, and frees it with PlainFree.
    uint8_t* block = buffer.Release();
    EXPECT_FALSE(buffer);
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(block[4], 0);
    PlainFree(block);
}

TEST(PlainBuffer, RaisesOutOfMemoryWhenThePlainAllocationFails) {
    // With the seam at 0 the first allocation fails. SIZE_MAX fails with the seam off and must
    // raise the same EOutOfMemory.
    PlainAllocFailAfter(0);
    EXPECT_THROW(TPlainBuffer::Allocate(8), EOutOfMemory);
    PlainAllocFailAfter(-1);
    EXPECT_THROW(TPlainBuffer::Allocate(SIZE_MAX), EOutOfMemory);
}
