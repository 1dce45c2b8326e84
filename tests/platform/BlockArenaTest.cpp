#include "platform/BlockArena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/CString.h"

namespace {

using fl::BlockArena;

#define SKIP_WITHOUT_ARENAS()                                                                  \
    if (!BlockArena::Enabled())                                                                \
    GTEST_SKIP() << "arenas are off under the address sanitizer (blocks come from the C library)"

// A block filled with its own byte, to see that no other block overwrote it.
char* Filled(size_t bytes, char fill) {
    auto* block = static_cast<char*>(BlockArena::Allocate(bytes));
    std::memset(block, fill, bytes);
    return block;
}

bool Holds(const char* block, size_t bytes, char fill) {
    for (size_t i = 0; i < bytes; ++i)
        if (block[i] != fill) return false;
    return true;
}

TEST(BlockArena, BlocksLieInTheOrderTheyAreMadeAndComeBackWithTheirArena) {
    SKIP_WITHOUT_ARENAS();
    const size_t held = BlockArena::HeldBytes();
    BlockArena* first = BlockArena::Create();
    BlockArena* second = BlockArena::Create();
    std::vector<char*> ofFirst, ofSecond;
    // Two documents' blocks made in turn: each arena's lie one behind the other.
    for (int i = 0; i < 1000; ++i) {
        {
            BlockArena::Scope scope(first);
            ofFirst.push_back(Filled(40, 'a'));
        }
        BlockArena::Scope scope(second);
        ofSecond.push_back(Filled(200, 'b'));
    }
    for (size_t i = 1; i < 100; ++i) {
        EXPECT_EQ(ofFirst[i] - ofFirst[i - 1], 48);
        EXPECT_EQ(ofSecond[i] - ofSecond[i - 1], 208);
    }
    EXPECT_GT(BlockArena::HeldBytes(), held);
    for (size_t i = 0; i < ofFirst.size(); ++i) {
        ASSERT_TRUE(Holds(ofFirst[i], 40, 'a'));
        ASSERT_TRUE(Holds(ofSecond[i], 200, 'b'));
    }
    first->Close();
    for (char* block : ofFirst) BlockArena::Free(block, 40);
    for (char* block : ofSecond) BlockArena::Free(block, 200);
    EXPECT_GT(BlockArena::HeldBytes(), held);  // the second arena is still open
    second->Close();
    EXPECT_EQ(BlockArena::HeldBytes(), held);
}

TEST(BlockArena, BlockOutlivesItsArenaAndKeepsOnlyItsChunk) {
    SKIP_WITHOUT_ARENAS();
    const size_t held = BlockArena::HeldBytes();
    BlockArena* arena = BlockArena::Create();
    std::vector<char*> blocks;
    {
        BlockArena::Scope scope(arena);
        for (int i = 0; i < 20000; ++i) blocks.push_back(Filled(100, static_cast<char>('a' + i % 26)));
    }
    const size_t whole = BlockArena::HeldBytes() - held;
    char* survivor = blocks[10000];
    blocks.erase(blocks.begin() + 10000);
    for (char* block : blocks) BlockArena::Free(block, 100);
    arena->Close();
    // Only the survivor's chunk is left; it reads as it was written.
    const size_t left = BlockArena::HeldBytes() - held;
    EXPECT_GT(left, 0u);
    EXPECT_LT(left * 4, whole);
    EXPECT_TRUE(Holds(survivor, 100, static_cast<char>('a' + 10000 % 26)));
    BlockArena::Free(survivor, 100);
    EXPECT_EQ(BlockArena::HeldBytes(), held);
}

TEST(BlockArena, FreedBlockIsReusedInItsScopeOnly) {
    SKIP_WITHOUT_ARENAS();
    BlockArena* arena = BlockArena::Create();
    char* kept = nullptr;
    {
        BlockArena::Scope scope(arena);
        char* early = Filled(64, 'x');
        kept = Filled(64, 'k');
        BlockArena::Free(early, 64);
        char* again = Filled(64, 'y');
        EXPECT_EQ(again, early);  // the next block of the size takes it
        char* other = Filled(128, 'z');
        EXPECT_NE(other, early);
        BlockArena::Free(other, 128);
        BlockArena::Free(again, 64);
    }
    // Freed with no scope open (or on another thread): counted down, not reused.
    std::thread([kept] { BlockArena::Free(kept, 64); }).join();
    {
        BlockArena::Scope scope(arena);
        char* next = Filled(64, 'n');
        EXPECT_NE(next, kept);
        BlockArena::Free(next, 64);
    }
    arena->Close();
}

TEST(BlockArena, WithoutScopeAndForLargeBlocksTheCLibraryServes) {
    const size_t held = BlockArena::HeldBytes();
    char* plain = Filled(64, 'p');
    BlockArena* arena = BlockArena::Create();
    char* large = nullptr;
    {
        BlockArena::Scope scope(arena);
        {
            BlockArena::Scope none(nullptr);  // nested: no arena
            EXPECT_FALSE(BlockArena::Active());
            BlockArena::Free(Filled(64, 'q'), 64);
        }
        EXPECT_EQ(BlockArena::Active(), BlockArena::Enabled());
        large = Filled(100000, 'l');
    }
    EXPECT_FALSE(BlockArena::Active());
    EXPECT_EQ(BlockArena::HeldBytes(), held);
    arena->Close();
    EXPECT_TRUE(Holds(large, 100000, 'l'));
    BlockArena::Free(large, 100000);
    BlockArena::Free(plain, 64);
}

TEST(BlockArena, ManyDocumentsInARowDoNotGrowMemory) {
    SKIP_WITHOUT_ARENAS();
    const size_t held = BlockArena::HeldBytes();
    size_t peak = 0;
    for (int round = 0; round < 40; ++round) {
        BlockArena* arena = BlockArena::Create();
        std::vector<std::pair<char*, size_t>> blocks;
        {
            BlockArena::Scope scope(arena);
            for (int i = 0; i < 30000; ++i) {
                const size_t bytes = 72 + static_cast<size_t>(i % 5) * 8;
                char* block = Filled(bytes, 'd');
                if (i % 3 == 0)  // freed early, as a load's temporaries are
                    BlockArena::Free(block, bytes);
                else
                    blocks.emplace_back(block, bytes);
            }
        }
        // Each round holds what the first did: the early frees were reused, nothing stayed.
        if (round == 0) peak = BlockArena::HeldBytes() - held;
        EXPECT_EQ(BlockArena::HeldBytes() - held, peak);
        arena->Close();  // the document goes before its entries
        for (auto [block, bytes] : blocks) BlockArena::Free(block, bytes);
        EXPECT_EQ(BlockArena::HeldBytes(), held);
    }
    // 20,000 blocks of at most 112 bytes with their headers: the early frees took no room.
    EXPECT_LE(peak, 20000u * 112 * 11 / 10 + (size_t(256) << 10));
}

// A document's names: strings made in the scope live after their arena and after the thread
// that made them, and a copy shares the block as any string's does.
TEST(BlockArena, StringsOfALoadOutliveTheirDocument) {
    BlockArena* arena = BlockArena::Create();
    std::vector<CString> names;
    {
        BlockArena::Scope scope(arena);
        for (int i = 0; i < 5000; ++i) {
            CString name;
            name.Format("object-%d", i);
            names.push_back(name);
            CString scratch = name + " (a long temporary text past the short string size)";
            EXPECT_EQ(scratch.Left(name.GetLength()), name);
        }
    }
    CString copy = names[4321];
    arena->Close();
    std::thread([&names] {
        for (CString& name : names) name += "-moved";
    }).join();
    EXPECT_EQ(names[7], "object-7-moved");
    EXPECT_EQ(copy, "object-4321");
    names.clear();
    copy.Empty();
}

}  // namespace
