/*
 * Checks a pool that hands out blocks from pages of 24576 bytes. Init takes the first page, and
 * AllocBuffer adds one when a block does not fit in the current page. Releasing a single block
 * changes nothing the pool reports; Reset empties the pool but keeps a page, while ClearAll drops
 * the pages too. The length counter adds up the bytes asked for.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include "core/ZOR_MemPool1.h"
#include "harnesses/ReportCapture.h"

TEST(MemPool, InitGivesTheFirstPage) {
    ZOR_MemPool1 pool;
    ASSERT_TRUE(pool.IsValid());
    EXPECT_EQ(pool.IsReady(), 0);
    EXPECT_EQ(pool.GetReady()->IsSet(), 0);
    ASSERT_EQ(pool.Init(), 1);
    EXPECT_EQ(pool.IsReady(), 1);
    EXPECT_EQ(pool.GetReady()->IsSet(), 1);
    EXPECT_EQ(pool.GetPageCount(), 1u);
    EXPECT_EQ(pool.Init(), 1);  // already ready: no second page
    EXPECT_EQ(pool.GetPageCount(), 1u);
}

TEST(MemPool, WholePageFitsOneMoreIsRefused) {
    ZOR_MemPool1 pool;
    ASSERT_EQ(pool.Init(), 1);
    // These 10 bytes keep the full-size block off the first page.
    ASSERT_NE(pool.AllocBuffer(10), nullptr);
    void* whole = pool.AllocBuffer(24576);
    ASSERT_NE(whole, nullptr);
    std::memset(whole, 0xAB, 24576);
    EXPECT_EQ(pool.GetPageCount(), 2u);  // on a fresh page

    ReportCapture reports;
    EXPECT_EQ(pool.AllocBuffer(24577), nullptr);
    EXPECT_TRUE(reports.Contains("ZOR_MemPool1: Unsupported buffer length - 24577"));
    EXPECT_EQ(pool.GetPageCount(), 2u);
    // 10 + 24576: the refused request is not counted.
    EXPECT_EQ(pool.GetAllocatedLength(), 24586u);
}

TEST(MemPool, TwoLargeBlocksLandOnTwoPages) {
    ZOR_MemPool1 pool;
    ASSERT_EQ(pool.Init(), 1);
    auto* a = static_cast<unsigned char*>(pool.AllocBuffer(16384));
    auto* b = static_cast<unsigned char*>(pool.AllocBuffer(16384));
    ASSERT_TRUE(a && b);
    // The two blocks need 32768 bytes, more than one page of 24576 holds.
    EXPECT_EQ(pool.GetPageCount(), 2u);
    EXPECT_EQ(pool.GetAllocatedLength(), 32768u);
    std::memset(a, 1, 16384);
    std::memset(b, 2, 16384);
    // The last byte of a survives the fill of b, so the blocks do not overlap.
    EXPECT_EQ(a[16383], 1);
}

TEST(MemPool, BlocksAreAlignedAndDoNotOverlap) {
    ZOR_MemPool1 pool;
    ASSERT_EQ(pool.Init(), 1);
    auto* a = static_cast<char*>(pool.AllocBuffer(3));
    auto* b = static_cast<char*>(pool.AllocBuffer(5));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % alignof(std::max_align_t), 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % alignof(std::max_align_t), 0u);
    EXPECT_GE(b - a, 3);
    // 3 + 5 as asked for; the padding that aligns b is left out.
    EXPECT_EQ(pool.GetAllocatedLength(), 8u);
}

TEST(MemPool, ReleaseFreesNothingAndClearGivesPagesBack) {
    ZOR_MemPool1 pool;
    ASSERT_EQ(pool.Init(), 1);
    void* a = pool.AllocBuffer(100);
    EXPECT_EQ(pool.ReleaseBuffer(a), 0);
    EXPECT_EQ(pool.GetAllocatedLength(), 100u);
    EXPECT_EQ(pool.GetPageCount(), 1u);

    EXPECT_EQ(pool.Reset(), 1);
    EXPECT_EQ(pool.GetPageCount(), 1u);
    EXPECT_EQ(pool.GetAllocatedLength(), 0u);

    EXPECT_EQ(pool.ClearAll(), 1);
    EXPECT_EQ(pool.IsReady(), 0);
    EXPECT_EQ(pool.GetReady()->IsSet(), 0);
    EXPECT_EQ(pool.GetPageCount(), 0u);
    ASSERT_NE(pool.AllocBuffer(8), nullptr);  // a cleared pool starts a page when used
    EXPECT_EQ(pool.GetPageCount(), 1u);
}
