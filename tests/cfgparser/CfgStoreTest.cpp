/*
 * Checks the storage parts under the parser: an item pool, a text arena, a record store with an
 * index, a hash table and a growing byte buffer. Apart from the name-hash test, each test sets up
 * its own object on the stack, drives it over a size limit and compares its counters with fixed
 * figures. No object is shared, so the order of the tests does not matter.
 */
#include "cfgparser/engine/CfgStore.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// An asked count of 0 makes the pool work out the figure itself, rounded down: 2048 / 144 gives 14
// and 8192 / 296 gives 27. For 8264 the division would give 0, so the result is held at 1.
TEST(CfgPool, ChunkSizesFollowTheItemSize) {
    const struct {
        uint32_t itemSize, asked, perChunk;
    } cases[] = {
        {144, 0, 14},   // about 2 KB chunks
        {12, 200, 200}, // the caller's figure
        {8264, 0, 1},   // one large item per chunk
        {296, 0, 27},   // above 256 bytes: about 8 KB chunks
    };
    for (const auto& c : cases) {
        CfgPool pool;
        CfgPool_Init(&pool, c.itemSize, c.asked, 0);
        EXPECT_EQ(pool.itemsPerChunk, c.perChunk) << c.itemSize;
        CfgPool_Destroy(&pool);
    }
}

// Nine items at four per chunk need three chunks. A 12-byte item takes a 16-byte slot, the next
// multiple of an 8-byte pointer.
TEST(CfgPool, SlotsHoldPointersAlignedAndComeZeroed) {
    CfgPool pool;
    CfgPool_Init(&pool, 12, 4, CFGPOOL_ZERO);
    EXPECT_EQ(pool.slotSize, 16u);
    std::vector<char*> items;
    for (int i = 0; i < 9; ++i) {
        auto* item = static_cast<char*>(CfgPool_Alloc(&pool));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(item) % alignof(void*), 0u);
        for (int b = 0; b < 12; ++b) EXPECT_EQ(item[b], 0);
        // Filling the item after its zero check makes an overlap visible: a later slot sharing
        // these bytes would fail its own check.
        std::memset(item, 0xAB, 12);
        items.push_back(item);
    }
    EXPECT_EQ(pool.chunks, 3u);
    EXPECT_EQ(pool.handedOut, 9u);
    // The first slot of a chunk comes first.
    EXPECT_EQ(items[1], items[0] + 16);
    CfgPool_Destroy(&pool);
    EXPECT_EQ(pool.chunkList, nullptr);
}

TEST(CfgTextArena, ArraysComeZeroedAlignedAndLargeOnesApart) {
    CfgTextArena arena;
    CfgTextArena_Init(&arena);
    ASSERT_NE(CfgTextArena_Copy(&arena, "abc", 3), nullptr);  // leaves the next byte unaligned
    // Small arrays share blocks; one above a quarter block is allocated on its own.
    for (size_t bytes : {size_t(1), size_t(12), size_t(4096), size_t(4097), size_t(70000)}) {
        auto* array = static_cast<unsigned char*>(CfgTextArena_Alloc(&arena, bytes));
        ASSERT_NE(array, nullptr) << bytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(array) % alignof(std::max_align_t), 0u) << bytes;
        for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(array[i], 0) << bytes;
        std::memset(array, 0xCD, bytes);
    }
    EXPECT_NE(arena.large, nullptr);
    EXPECT_EQ(arena.blocks.chunks, 1u);
    CfgTextArena_Free(&arena);
    EXPECT_EQ(arena.large, nullptr);
    EXPECT_EQ(arena.blocks.chunks, 0u);
}

// An asked capacity of 0 gives 256, and other figures are held between 8 and 256. Record 257
// doubles the pointer array to 512, while the records themselves keep their addresses.
TEST(VChunk, PointerArrayStartsByCapacityAndDoublesKeepingRecords) {
    const struct {
        uint32_t asked, capacity;
    } cases[] = {{0, 256}, {5, 8}, {100, 100}, {300, 256}};
    for (const auto& c : cases) {
        VChunk store = {};
        ASSERT_EQ(VChunk_Init(&store, 24, c.asked), 1);
        EXPECT_EQ(store.capacity, c.capacity) << c.asked;
        VChunk_Free(&store);
    }

    VChunk store = {};
    ASSERT_EQ(VChunk_Init(&store, 40, 0), 1);
    std::vector<void*> records;
    for (int i = 0; i < 257; ++i) {
        auto* r = static_cast<uint32_t*>(VChunk_Alloc(&store));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r[0], 0u);
        r[0] = uint32_t(i);
        records.push_back(r);
    }
    EXPECT_EQ(store.capacity, 512u);
    EXPECT_EQ(store.count, 257u);
    for (uint32_t i = 0; i < 257; ++i) {
        EXPECT_EQ(VChunk_At<uint32_t>(store, i), records[i]);
        EXPECT_EQ(*VChunk_At<uint32_t>(store, i), i);
    }
    EXPECT_EQ(VChunk_At<uint32_t>(store, 257), nullptr);

    // Setting the store up again frees what it held.
    ASSERT_EQ(VChunk_Init(&store, 40, 0), 1);
    EXPECT_EQ(store.count, 0u);
    EXPECT_EQ(store.pool.chunks, 0u);
    EXPECT_EQ(VChunk_Free(&store), 0);
    EXPECT_EQ(store.papItems, nullptr);
    EXPECT_EQ(VChunk_Alloc(&store), nullptr);  // an unset store hands out nothing
}

TEST(CfgHash, GrowsFromFourInlineBucketsTo256AndDoublesWhenHalfFull) {
    CfgHash table;
    CfgHash_Init(&table);
    EXPECT_EQ(table.buckets, table.inlineBuckets);
    for (int i = 1; i <= 4; ++i) {
        // The count is raised first, then CfgHash_Grow answers 1 if it grew: the fifth entry is
        // the first above the four inline buckets.
        ++table.count;
        EXPECT_EQ(CfgHash_Grow(&table), 0) << i;
    }
    ++table.count;
    EXPECT_EQ(CfgHash_Grow(&table), 1);
    EXPECT_EQ(table.exponent, 8u);
    EXPECT_EQ(table.threshold, 128u);
    while (table.count < 128) {
        ++table.count;
        EXPECT_EQ(CfgHash_Grow(&table), 0);
    }
    ++table.count;
    EXPECT_EQ(CfgHash_Grow(&table), 1);
    EXPECT_EQ(table.exponent, 9u);
    EXPECT_LT(CfgHash_Bucket(&table, 0xDEADBEEF), 512u);

    CfgHash_Clear(&table);
    EXPECT_EQ(table.buckets, table.inlineBuckets);
    // A new table grows at its fifth entry, but here one more count is enough, so CfgHash_Clear
    // does not restore the state that CfgHash_Init gives.
    ++table.count;
    EXPECT_EQ(CfgHash_Grow(&table), 1);
    EXPECT_EQ(table.exponent, 8u);
    CfgHash_Clear(&table);
}

TEST(CfgHash, NameHashIgnoresCase) {
    EXPECT_EQ(CfgHash_Name("LAN_1"), CfgHash_Name("lan_1"));
    EXPECT_NE(CfgHash_Name("lan1"), CfgHash_Name("lan2"));
    EXPECT_EQ(CfgHash_Name(""), 0x12345678u);
}

TEST(CfgBuf, GrowsInStepsOf1024KeepingASpareByte) {
    CfgBuf buffer = {};
    buffer.data = static_cast<char*>(std::malloc(1024));
    buffer.capacity = 1024;
    std::vector<char> bytes(3000, 'x');
    // 3000 bytes plus the spare one fit in 3 * 1024 = 3072. The next 72 bring the length to 3072,
    // where the spare byte needs a fourth step.
    ASSERT_EQ(CfgBuf_Append(&buffer, bytes.data(), 3000), 1);
    EXPECT_EQ(buffer.capacity, 3072);
    ASSERT_EQ(CfgBuf_Append(&buffer, bytes.data(), 72), 1);
    EXPECT_EQ(buffer.capacity, 4096);
    EXPECT_EQ(buffer.length, 3072);
    // The new length would pass the 32-bit range, so the append must refuse before it reads:
    // `bytes` holds just 3000.
    EXPECT_EQ(CfgBuf_Append(&buffer, bytes.data(), INT32_MAX - 10), 0);
    EXPECT_EQ(buffer.length, 3072);
    std::free(buffer.data);
}

}  // namespace
