/*
 * Checks the engine's allocator on two levels: the Mem_ calls, which serve small requests from
 * size-class pools and larger ones from the heap, and the Pool calls beneath them. The fixture
 * tests work on shared counters and pools, so each gives back its blocks or calls Mem_ReleaseAll,
 * while the EnginePoolTest cases use a local Pool. Shortages are provoked by telling the allocator
 * how many coming heap requests shall fail.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "schemaengine/runtime/Memory.h"
#include "tests/schemaengine/runtime/RuntimeFixture.h"

namespace {

using EngineMemoryTest = RuntimeTest;

TEST_F(EngineMemoryTest, RequestsGoToTheFirstClassThatHoldsThem) {
    // A class holds 4 bytes less than its nominal size: 12 bytes fit class 16, 13 need class 20.
    // The largest class therefore ends at 148, and 149 becomes a large block.
    const struct {
        size_t request;
        uint32_t nominalClass;  // 0: large block
    } cases[] = {
        {0, 12},  {8, 12},    {9, 16},    {12, 16},   {13, 20}, {32, 36},
        {33, 44}, {124, 128}, {125, 152}, {148, 152}, {149, 0}, {100000, 0},
    };
    for (const auto& c : cases) {
        void* block = Mem_Alloc(c.request);
        ASSERT_NE(block, nullptr) << c.request;
        EXPECT_EQ(Mem_SizeClassOf(block), c.nominalClass) << c.request;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u) << "aligned for any engine object";
        // Writes every requested byte before the free, so a block shorter than its request would
        // be overrun here. A request of 0 still gets a block, but nothing is written to it.
        memset(block, 0xA5, c.request);
        Mem_Free(block);
    }
}

TEST_F(EngineMemoryTest, CountsLiveBlocksAndLargeBytes) {
    void* small = Mem_Alloc(10);
    void* large = Mem_Alloc(1000);
    EXPECT_EQ(Mem_LiveBlocks(), 2u);
    // The header size is measured instead of written down as a number, so the sums below hold
    // whatever its size. The small block adds nothing to this count.
    const size_t header = Mem_LargeBlockBytes() - 1000;
    EXPECT_GT(header, 0u);
    void* larger = Mem_Alloc(3000);
    EXPECT_EQ(Mem_LargeBlockBytes(), 1000 + 3000 + 2 * header);
    // Mem_Free answers how many blocks are still alive: of three, the small one and the one of
    // 1000 bytes remain.
    EXPECT_EQ(Mem_Free(larger), 2u);
    EXPECT_EQ(Mem_LargeBlockBytes(), 1000 + header);
    EXPECT_EQ(Mem_Free(large), 1u);
    EXPECT_EQ(Mem_LargeBlockBytes(), 0u);
    EXPECT_EQ(Mem_Free(small), 0u);
    EXPECT_EQ(Mem_Free(nullptr), 0u);
}

TEST_F(EngineMemoryTest, ReallocKeepsTheBlockWithinItsClassAndCopiesWhenMoving) {
    char* block = static_cast<char*>(Mem_Alloc(10));
    // Fills 12 bytes although 10 were asked for, because class 16 has 12 usable ones.
    for (int i = 0; i < 12; ++i) {
        block[i] = static_cast<char>('a' + i);
    }
    EXPECT_EQ(Mem_Realloc(block, 11), block) << "10 and 11 bytes share the 16-byte class";
    // 40 bytes need class 44, so the block moves. The copy takes the old block's usable size, not
    // the 10 or 11 bytes last requested.
    char* moved = static_cast<char*>(Mem_Realloc(block, 40));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, block);
    EXPECT_EQ(Mem_SizeClassOf(moved), 44u);
    EXPECT_EQ(std::string(moved, 12), "abcdefghijkl") << "the class's 12 usable bytes move";
    char* large = static_cast<char*>(Mem_Realloc(moved, 500));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(Mem_SizeClassOf(large), 0u);
    EXPECT_EQ(std::string(large, 12), "abcdefghijkl");
    // From here both sizes are large blocks; the address may or may not change, so the test checks
    // the contents alone.
    large = static_cast<char*>(Mem_Realloc(large, 5000));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(std::string(large, 12), "abcdefghijkl");
    // One live block after three growths shows that each move freed the block it left.
    EXPECT_EQ(Mem_LiveBlocks(), 1u);
    Mem_Free(large);
    // With no old block, Mem_Realloc acts as an allocation: 20 usable bytes are exactly class 24.
    void* fresh = Mem_Realloc(nullptr, 20);
    EXPECT_EQ(Mem_SizeClassOf(fresh), 24u);
    Mem_Free(fresh);
}

TEST_F(EngineMemoryTest, FailedGrowthKeepsTheOldBlockIntact) {
    char* small = static_cast<char*>(Mem_Alloc(10));
    strcpy(small, "kept");
    // Set after the small block exists, so the failure hits the large block that the growth needs.
    Mem_InjectHeapFailures(1);
    EXPECT_EQ(Mem_Realloc(small, 1000), nullptr);
    EXPECT_EQ(Messages(), "Could not allocate memory\r\n");
    EXPECT_STREQ(small, "kept");
    EXPECT_EQ(Mem_SizeClassOf(small), 16u);

    // The one injected failure is used up, so this allocation succeeds.
    char* large = static_cast<char*>(Mem_Alloc(1000));
    strcpy(large, "large");
    // Taken before the failed growth, which must leave the byte count as it was.
    const size_t bytes = Mem_LargeBlockBytes();
    Mem_InjectHeapFailures(1);
    EXPECT_EQ(Mem_Realloc(large, 100000), nullptr);
    EXPECT_STREQ(large, "large");
    EXPECT_EQ(Mem_LargeBlockBytes(), bytes);
    EXPECT_EQ(Mem_LiveBlocks(), 2u);
    Mem_Free(small);
    Mem_Free(large);
}

TEST_F(EngineMemoryTest, HeapShortageYieldsNullAndOneMessage) {
    // The first failure meets the new chunk for 8-byte requests, the second the large block. A
    // chunk left from earlier would serve the first request without touching the heap.
    Mem_InjectHeapFailures(2);
    EXPECT_EQ(Mem_Alloc(8), nullptr) << "first chunk of the class cannot be made";
    EXPECT_EQ(Mem_Alloc(5000), nullptr);
    EXPECT_EQ(Messages(), "Could not allocate memory\r\nCould not allocate memory\r\n");
    EXPECT_EQ(Mem_LiveBlocks(), 0u);
    // No failure is left to inject, so the null comes from the size check. With a header of 8
    // bytes, for example, the sum would wrap round to 3.
    EXPECT_EQ(Mem_Alloc(SIZE_MAX - 4), nullptr) << "a size that would wrap is refused";
}

TEST_F(EngineMemoryTest, ClassAddsAChunkWhenItsItemsRunOut) {
    const Pool* smallest = Mem_SizeClassPool(0);
    ASSERT_EQ(smallest->itemsPerChunk, 170u);
    void* blocks[171];
    for (int i = 0; i < 170; ++i) {
        blocks[i] = Mem_Alloc(8);
    }
    EXPECT_EQ(smallest->chunkCount, 1u);
    blocks[170] = Mem_Alloc(8);
    EXPECT_EQ(smallest->chunkCount, 2u);
    EXPECT_EQ(smallest->liveItems, 171u);
    // Frees in array order, so blocks[170] goes back last and stands first on the free list for
    // the next request.
    for (void* block : blocks) {
        Mem_Free(block);
    }
    EXPECT_EQ(smallest->liveItems, 0u);
    EXPECT_EQ(smallest->chunkCount, 2u) << "chunks stay until the engine stops";
    void* again = Mem_Alloc(8);
    EXPECT_EQ(again, blocks[170]) << "the last freed item is reused first";
    Mem_Free(again);
}

TEST_F(EngineMemoryTest, SizeClassesFollowTheTable) {
    const uint32_t nominal[kMemSizeClassCount] = {12, 16, 20, 24, 28,  36,  44, 52,
                                                  60, 72, 84, 96, 112, 128, 152};
    // Each count is 2048 divided by the nominal size, rounded down: 2048 / 12 gives 170, although
    // the item itself takes more than 12 bytes once the header is added.
    const uint32_t perChunk[kMemSizeClassCount] = {170, 128, 102, 85, 73, 56, 46, 39,
                                                   34,  28,  24,  21, 18, 16, 13};
    for (int i = 0; i < kMemSizeClassCount; ++i) {
        const Pool* cls = Mem_SizeClassPool(i);
        EXPECT_EQ(cls->requestedSize, nominal[i]);
        EXPECT_EQ(cls->itemsPerChunk, perChunk[i]);
        EXPECT_GE(cls->itemSize, nominal[i] - 4 + sizeof(void*)) << "usable size behind a header";
        EXPECT_EQ(cls->itemSize % 8, 0u);
    }
    EXPECT_EQ(Mem_SizeClassPool(kMemSizeClassCount), nullptr);
}

TEST(EnginePoolTest, SetUpRoundsTheItemAndSizesTheChunk) {
    // Sizes round up to a multiple of 8 before the division, so 21 becomes 24. An item of 9000
    // exceeds even the 8192 bytes tried second, and its chunk still holds one.
    const struct {
        uint32_t size;
        uint32_t itemSize;
        uint32_t perChunk;
    } cases[] = {
        {21, 24, 85},    // 2048 / 24
        {300, 304, 26},  // 2048 / 304 is below 8: 8192 / 304
        {4, 8, 256},     // an item holds at least the free-list link
        {9000, 9000, 1},
    };
    for (const auto& c : cases) {
        Pool pool{};
        EXPECT_EQ(Pool_Init(&pool, c.size), c.perChunk) << c.size;
        EXPECT_EQ(pool.requestedSize, c.size);
        EXPECT_EQ(pool.itemSize, c.itemSize) << c.size;
    }
}

TEST(EnginePoolTest, AllocSetsUpOnFirstUseAndRefusesLargerItems) {
    // A zeroed pool counts as not yet set up; the first request fixes its item size at 40. From
    // then on 41 is refused, while 16 takes a whole item.
    Pool pool{};
    void* first = Pool_Alloc(&pool, 40);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pool.requestedSize, 40u);
    EXPECT_EQ(Pool_Alloc(&pool, 41), nullptr);
    void* second = Pool_Alloc(&pool, 16);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(pool.liveItems, 2u);
    // One chunk is its items plus one pointer: 2048 / 40 gives 51 items, and with 8-byte pointers
    // 51 * 40 + 8 is 2048.
    EXPECT_EQ(Pool_MemoryUse(&pool), (pool.itemsPerChunk * pool.itemSize + sizeof(void*)) * 1);
    Pool_Free(&pool, second);
    Pool_Free(&pool, first);
    EXPECT_EQ(pool.liveItems, 0u);
    Pool_Release(&pool);
    EXPECT_EQ(pool.requestedSize, 0u);
    EXPECT_EQ(pool.chunkCount, 0u);
    EXPECT_EQ(pool.freeList, nullptr);
}

TEST_F(EngineMemoryTest, ReleaseAllReportsBlocksNeverFreed) {
    Mem_Alloc(8);
    Mem_Alloc(100);
    EXPECT_EQ(Mem_ReleaseAll(), 2u);
    EXPECT_EQ(Mem_LiveBlocks(), 0u);
    EXPECT_EQ(Mem_SizeClassPool(0)->chunkCount, 0u);
    // Mem_ReleaseAll took the class pools down, so they are set up again before the fixture's
    // teardown runs.
    Mem_InitSizeClasses();
}

TEST_F(EngineMemoryTest, StatisticsReportOneLinePerClass) {
    void* block = Mem_Alloc(8);
    // The table is expected at position 0 of the messages, so earlier text must be gone.
    ClearMessages();
    Mem_PrintStatistics();
    // The smallest class holds one 12-byte block in slots of 16 and one chunk of 2728 bytes.
    const Pool* smallest = Mem_SizeClassPool(0);
    // The expected table depends on 8-byte pointers: 8 usable bytes and an 8-byte header make 16,
    // and 170 * 16 + 8 makes 2728. The assertions stop the test first where that does not hold.
    ASSERT_EQ(smallest->itemSize, 16u);
    ASSERT_EQ(Pool_MemoryUse(smallest), 2728u);
    ASSERT_EQ(Mem_SizeClassPool(1)->itemSize, 24u);
    const std::string& text = Messages();
    EXPECT_EQ(text.find("SZ      USED    MEMUSED WASTED       ACTSZ      ACTMEMUSE  UTIL      \r\n"
                        "--      ----    ------- ------       -----      ---------  ----      \r\n"
                        "12      1       12      N/A          16         2728       0%        \r\n"
                        "16      0       0       N/A          24         0          0%        \r\n"),
              0u)
        << text;
    const std::string tail =
        "152     0       0       N/A          160        0          0%        \r\n"
        "\r\nTotal memory usage: 2728\r\nTotal number of chunk items: 1\r\n";
    // With a shorter text the subtraction below would wrap and substr would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    Mem_Free(block);
}

}  // namespace
