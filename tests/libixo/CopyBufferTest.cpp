/*
 * Checks that a copy buffer offers a page-aligned data area lying wholly inside a larger heap
 * block, and that values put into its fields can be read back.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include "scan/ZOR_CopyBuffer.h"

namespace {

TEST(CopyBuffer, DataAreaIsPageAlignedInsideItsBlock) {
    for (uint32_t length : {1u, 4096u, 100000u}) {
        ZOR_CopyBuffer b(length);
        ASSERT_TRUE(b.IsValid());
        // The spare bytes are two pages: up to 4096 may precede the data, which leaves at least
        // 4096 behind it.
        EXPECT_EQ(length + 8192u, b.GetAllocatedSize());
        auto data = reinterpret_cast<uintptr_t>(b.GetDataBuffer());
        auto block = reinterpret_cast<uintptr_t>(b.GetHeapBlock());
        EXPECT_EQ(0u, data % 4096);
        EXPECT_GE(data - block, 1u);
        EXPECT_LE(data - block, 4096u);
        EXPECT_LE(data + length, block + b.GetAllocatedSize());
        b.GetDataBuffer()[length - 1] = 1;  // the whole length is usable
    }
}

TEST(CopyBuffer, ZeroLengthIsInvalidAndFieldsKeepTheirValues) {
    EXPECT_FALSE(ZOR_CopyBuffer(0).IsValid());
    ZOR_CopyBuffer b(16);
    EXPECT_EQ(0xFFFFFFFFu, b.GetTaskId());
    b.SetFilePos(1ull << 40);
    EXPECT_EQ(1ull << 40, b.GetFilePos());
    b.SetDestFileName(std::string(5000, 'n').c_str());
    // An overlong name is cut, not refused.
    EXPECT_EQ(4095u, std::string(b.GetDestFileName()).size());
}

}  // namespace
