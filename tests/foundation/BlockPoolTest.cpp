// Block pool and two-byte scaled numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>

#include "foundation/Arena.h"
#include "foundation/ErrorCode.h"
#include "foundation/ScaledNumber.h"
#include "platform/Sanitizers.h"

namespace {

// A block joins the chain only when an allocation finds it full, not when its last element is
// handed out. With three elements per block, the fourth allocation chains block 1 and the seventh
// chains block 2.
TEST(Arena, FullBlocksAreChainedAndANewOneCarved)
{
    Arena* pool = Arena_Create(24, 3);
    ASSERT_NE(nullptr, pool);
    uint8_t* first[3];
    for (auto& p : first) p = static_cast<uint8_t*>(Arena_Alloc(pool));
    // Elements lie back to back in ascending order, 24 bytes apart, with nothing between them.
    EXPECT_EQ(first[0] + 24, first[1]);
    EXPECT_EQ(first[1] + 24, first[2]);
    // Block 1 is full by now but is still the current one, so the chain stays empty.
    EXPECT_EQ(0u, pool->chain.count);
    ArenaBlock* block1 = pool->current;

    uint8_t* fourth = static_cast<uint8_t*>(Arena_Alloc(pool));
    ASSERT_NE(nullptr, fourth);
    EXPECT_EQ(1u, pool->chain.count);
    EXPECT_EQ(block1, pool->chain.first);
    EXPECT_EQ(block1, pool->chain.last);
    EXPECT_EQ(&pool->chain, block1->owner);
    EXPECT_NE(block1, pool->current);

    for (int i = 0; i < 3; ++i) Arena_Alloc(pool);  // fills block 2, starts block 3
    EXPECT_EQ(2u, pool->chain.count);
    // Blocks are added at the end and linked both ways: block 1 stays first and block 2 becomes
    // last.
    EXPECT_EQ(block1, pool->chain.last->prev);
    EXPECT_EQ(pool->chain.last, block1->next);
    Arena_Destroy(pool);  // the leak checker of the sanitizer build sees every block go
}

TEST(Arena, ZeroElementsPerBlockMeansFour)
{
    Arena* pool = Arena_Create(8, 0);
    ASSERT_NE(nullptr, pool);
    // Four elements of 8 bytes make a payload of 32.
    EXPECT_EQ(32u, pool->payloadSize);
    for (int i = 0; i < 4; ++i) Arena_Alloc(pool);
    EXPECT_EQ(0u, pool->chain.count);
    Arena_Alloc(pool);
    EXPECT_EQ(1u, pool->chain.count);
    Arena_Destroy(pool);
}

// At 16 per block, 100 elements need seven blocks, so both properties are checked across block
// changes too.
TEST(Arena, ElementsAreDistinctAlignedAndWritable)
{
    struct Record {
        double d;
        uint32_t n;
    };
    Arena* pool = Arena_Create(sizeof(Record), 16);
    ASSERT_NE(nullptr, pool);
    std::set<Record*> seen;
    for (int i = 0; i < 100; ++i) {
        auto* r = static_cast<Record*>(Arena_Alloc(pool));
        ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(r) % alignof(Record));
        r->d = i;
        r->n = static_cast<uint32_t>(i);
        // insert reports false for a pointer it already holds, which would mean an element was
        // handed out twice.
        EXPECT_TRUE(seen.insert(r).second);
    }
    Arena_Destroy(pool);
}

TEST(Arena, SizeThatCannotBeHadFailsWithCode12)
{
    Err_Set(0);
    // Half of SIZE_MAX times four overflows size_t, so creating the pool already fails.
    EXPECT_EQ(nullptr, Arena_Create(SIZE_MAX / 2, 4));
    EXPECT_EQ(ERR_NOMEM, Err_Get());
#if defined(FL_ADDRESS_SANITIZER) || defined(FL_THREAD_SANITIZER)
    GTEST_SKIP() << "the sanitizers' allocators stop the program instead of failing";
#endif
    Arena* huge = Arena_Create(SIZE_MAX / 8, 2);  // fits the arithmetic, not the heap
    // Creation succeeds because no block is requested until the first allocation, which is where
    // the error shows up.
    ASSERT_NE(nullptr, huge);
    Err_Set(0);
    EXPECT_EQ(nullptr, Arena_Alloc(huge));
    EXPECT_EQ(ERR_NOMEM, Err_Get());
    Arena_Destroy(huge);
    EXPECT_EQ(nullptr, Arena_Alloc(nullptr));
}

// The upper six bits of the first byte are the exponent e; its lower two bits and the second byte
// form the ten-bit mantissa m. The value is m shifted left by e: 0x04 0x01 has e 1 and m 1, giving
// 2.
TEST(ScaledNumber, DecodesWithinThirtyTwoBitsAndRefusesBeyond)
{
    const struct {
        uint8_t first, second;
        bool ok;
        uint32_t value;
    } cases[] = {
        {0x00, 0x01, true, 1},
        {0x04, 0x01, true, 2},
        {0x00, 0xFF, true, 255},
        {0x03, 0xFF, true, 1023},
        {0x58, 0x01, true, 1u << 22},
        {0x7C, 0x01, true, 1u << 31},
        {0x5B, 0xFF, true, 1023u << 22},  // e 22, ten bits: exactly 32
        {0x5F, 0xFF, false, 0},           // e 23, ten bits: 33
        {0x5C, 0x01, true, 1u << 23},
        {0x7F, 0xFF, false, 0},
        {0x7D, 0x01, false, 0},           // e 31 with m 257: 40 bits
        {0x80, 0x01, false, 0},           // e 32
        {0xFC, 0x01, false, 0},
        {0x80, 0x00, true, 0},            // mantissa 0 wins over any exponent
        {0xFC, 0x00, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.first) << ' ' << int(c.second));
        // A refused number must leave the output untouched, which this marker value makes visible.
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(c.ok ? 1 : 0, Num_DecodeScaled16(&value, c.first, c.second));
        EXPECT_EQ(c.ok ? c.value : 0xDEADBEEF, value);
    }
    EXPECT_EQ(0, Num_DecodeScaled16(nullptr, 0, 1));
}

// Same format, but e may go up to 63. A ten-bit mantissa times a power of two is exact in a
// double, so comparing for equality is fine.
TEST(ScaledNumber, DoubleFormHasNoRangeLimit)
{
    const struct {
        uint8_t first, second;
        double value;
    } cases[] = {
        {0x7F, 0xFF, 1023.0 * 2147483648.0},
        {0xFC, 0x00, 0.0},
        {0xFF, 0xFF, std::ldexp(1023.0, 63)},
        {0x04, 0x03, 6.0},
    };
    for (const auto& c : cases) {
        double value = -1;
        Num_DecodeScaled16ToDouble(&value, c.first, c.second);
        EXPECT_EQ(c.value, value);
    }
}

}  // namespace
