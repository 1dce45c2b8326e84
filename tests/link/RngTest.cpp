// The random generator against a python3 model, and its rules for key changes,
// reseeding and entropy input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <random>
#include <string>
#include <vector>

#include "link/crypto/Rng.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The hooks below are lambdas without captures, so the values they report have to live at
// namespace scope. A test changes the clock or the counter by assigning to these.
uint32_t g_tsc = 0;
uint32_t g_seconds = 0;
int g_hasTsc = 0;

const RngTimeHooks kTestHooks = {
    [] { return g_hasTsc; },
    [] { return g_tsc; },
    [] { return g_seconds; },
};

// Injects the time and, unless told otherwise, no time-stamp counter.
class RngTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the values are set first, then the hooks are installed, and only then
        // does Rng_Startup run, because startup is where the presence of a counter is taken up.
        // Changing g_hasTsc later has no effect until Rng_Startup runs again.
        g_hasTsc = 0;
        g_seconds = 1700000000u;
        g_tsc = 0x12345678u;
        Rng_SetTimeHooks(&kTestHooks);
        Rng_Startup();
    }
    void TearDown() override
    {
        // Startup has to run while the test hooks are still installed, so that it sees the zero
        // just stored here.
        g_hasTsc = 0;
        Rng_Startup();  // leaves the module flag cleared for the next test
        Rng_SetTimeHooks(nullptr);
    }

    // The standard fixes the output of mt19937, so the same length and salt give the same bytes on
    // every run and platform.
    static Bytes Seed(size_t len, uint32_t salt)
    {
        std::mt19937 rng(salt);
        Bytes s(len);
        for (auto& b : s) {
            b = uint8_t(rng());
        }
        return s;
    }

    // The caller owns the result and must pass it to Rng_Destroy. With a save function, that call
    // also invokes it with arg, so arg must still be alive then.
    static RngContext* Create(const Bytes& seed, RngSeedSaveFn save = nullptr, void* arg = nullptr)
    {
        RngContext* rng = Rng_Create(seed.data(), seed.size(), save, arg);
        EXPECT_NE(rng, nullptr);
        return rng;
    }

    static Bytes Draw(RngContext* rng, size_t n)
    {
        Bytes out(n);
        EXPECT_EQ(Rng_GetBytes(rng, out.data(), out.size()), 1);
        return out;
    }

    // x is the time value stirred into the stream: the seconds when there is no counter, otherwise
    // the counter. The script receives the seed as hex, then x and n in decimal, and prints its
    // bytes as hex.
    static Bytes Model(const Bytes& seed, uint32_t x, size_t n)
    {
        const auto r = fltest::RunPython(fltest::ReadFile(fltest::SourceDir() + "/tests/link/data/rng_model.py"),
                                         {fltest::ToHex(seed.data(), seed.size()), std::to_string(x),
                                          std::to_string(n)});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::string raw = fltest::FromHex(r.out);  // the line end is not a digit
        return Bytes(raw.begin(), raw.end());
    }
};

TEST_F(RngTest, OutputEqualsThePythonModelForAnInjectedSeedAndTime)
{
    // 32 bytes is the seed file alone; 140 bytes folds a whole seed record in.
    // 3200 bytes cross three key changes.
    for (size_t seedLen : {32, 140}) {
        const Bytes seed = Seed(seedLen, uint32_t(seedLen));
        const Bytes expected = Model(seed, g_seconds, 3200 + 64);
        // This must stop the test on failure, since a failed model run yields too few bytes for
        // the iterators and offsets below.
        ASSERT_EQ(expected.size(), 3264u);
        RngContext* rng = Create(seed);
        EXPECT_EQ(Draw(rng, 3200), Bytes(expected.begin(), expected.begin() + 3200)) << seedLen;
        // Words come from the next 64 bytes, least significant byte first.
        for (size_t i = 0; i < 16; ++i) {
            // Sixteen words use up all 64 bytes, two words to an 8-byte block, so a word does not
            // discard the rest of its block as a 4-byte Draw would.
            const uint8_t* p = expected.data() + 3200 + 4 * i;
            // Bytes 78 56 34 12 give 0x12345678. Widening before the shift keeps a high top byte
            // out of the sign bit of int.
            const uint32_t want = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            EXPECT_EQ(Rng_GetUInt32(rng), want) << i;
        }
        Rng_Destroy(rng);
    }
}

TEST_F(RngTest, StirsWithTheTimeStampCounterWhenThereIsOne)
{
    g_hasTsc = 1;
    // SetUp has already run startup without a counter, so it is repeated to pick up the new flag.
    Rng_Startup();
    const Bytes seed = Seed(32, 5);
    RngContext* rng = Create(seed);
    EXPECT_EQ(Draw(rng, 256), Model(seed, g_tsc, 256));
    Rng_Destroy(rng);

    // Two generators from one seed in one second without a counter agree.
    g_hasTsc = 0;
    Rng_Startup();
    RngContext* a = Create(seed);
    RngContext* b = Create(seed);
    EXPECT_EQ(Draw(a, 100), Draw(b, 100));
    Rng_Destroy(a);
    Rng_Destroy(b);
}

TEST_F(RngTest, KeyChangesAtTheHundredAndFirstBlockAndEveryHundredAndOneAfter)
{
    RngContext* rng = Create(Seed(32, 6));
    std::vector<int> changes;
    // Taken after creation, so only key changes caused by drawing are counted.
    Bytes key(rng->key, rng->key + RNG_KEY_LEN);
    for (int block = 1; block <= 320; ++block) {
        // Eight bytes are exactly one block, which makes the loop index the block number.
        Draw(rng, 8);
        Bytes now(rng->key, rng->key + RNG_KEY_LEN);
        if (now != key) {
            changes.push_back(block);
            key = now;
        }
    }
    EXPECT_EQ(changes, (std::vector<int>{101, 202, 303}));
    Rng_Destroy(rng);
}

TEST_F(RngTest, ATailTakesPartOfABlockAndTheNextDrawStartsAFreshOne)
{
    const Bytes seed = Seed(32, 7);
    RngContext* a = Create(seed);
    RngContext* b = Create(seed);
    const Bytes stream = Draw(b, 24);
    const Bytes first = Draw(a, 13);
    // The 13 bytes were block 0 to 7 plus five bytes of block 8 to 15. Bytes 13 to 15 are dropped,
    // so this draw begins at offset 16.
    const Bytes second = Draw(a, 8);
    EXPECT_EQ(first, Bytes(stream.begin(), stream.begin() + 13));
    EXPECT_EQ(second, Bytes(stream.begin() + 16, stream.end()));
    Rng_Destroy(a);
    Rng_Destroy(b);
}

TEST_F(RngTest, ReseedRoundsAreClampedToTwoAndTen)
{
    const Bytes seed = Seed(32, 8);
    // Each call starts a new generator from the same seed and clock, so the resulting key depends
    // on the round count alone.
    auto keyAfter = [&](uint32_t rounds) {
        RngContext* rng = Create(seed);
        Rng_Reseed(rng, rounds);
        Bytes key(rng->key, rng->key + RNG_KEY_LEN);
        Rng_Destroy(rng);
        return key;
    };
    EXPECT_EQ(keyAfter(0), keyAfter(2));
    EXPECT_EQ(keyAfter(50), keyAfter(10));
    // The neighbouring counts must differ, or a reseed that ignored its argument would pass the
    // two checks above.
    EXPECT_NE(keyAfter(2), keyAfter(3));
    EXPECT_NE(keyAfter(9), keyAfter(10));
}

TEST_F(RngTest, EntropyAlternatesBetweenThePoolsAndCapsItsEstimates)
{
    RngContext* rng = Create(Seed(32, 9));
    const uint8_t input[4] = {1, 2, 3, 4};
    // These copies are fed the same input by hand below, to predict what each pool should hold
    // after every call.
    Sha1Context pool = rng->pool, reseedPool = rng->reseedPool;

    Rng_AddEntropy(rng, 16, input, sizeof input, 50);  // not a source: nothing changes
    EXPECT_EQ(memcmp(&rng->pool, &pool, sizeof pool), 0);
    EXPECT_EQ(memcmp(&rng->reseedPool, &reseedPool, sizeof pool), 0);

    // The first call from a source goes to the first pool. Its estimate of 200 is cut to 160, and
    // reaching that cap counts the source once in poolCapped.
    Rng_AddEntropy(rng, 1, input, sizeof input, 200);
    Sha1_Update(&pool, input, sizeof input);
    EXPECT_EQ(memcmp(&rng->pool, &pool, sizeof pool), 0);
    EXPECT_EQ(memcmp(&rng->reseedPool, &reseedPool, sizeof pool), 0);
    EXPECT_EQ(rng->sources[1].poolEstimate, 160);
    EXPECT_EQ(rng->poolCapped, 1u);

    // The same source now feeds the reseed pool, where 200 is cut to the lower cap of 100.
    Rng_AddEntropy(rng, 1, input, sizeof input, 200);
    Sha1_Update(&reseedPool, input, sizeof input);
    EXPECT_EQ(memcmp(&rng->reseedPool, &reseedPool, sizeof pool), 0);
    EXPECT_EQ(rng->sources[1].reseedEstimate, 100);
    EXPECT_EQ(rng->reseedCapped, 1u);

    Rng_AddEntropy(rng, 1, input, sizeof input, 4);  // first pool again, already at its cap
    Sha1_Update(&pool, input, sizeof input);
    EXPECT_EQ(memcmp(&rng->pool, &pool, sizeof pool), 0);
    // The input is still hashed in, but a source already at its cap is not counted a second time.
    EXPECT_EQ(rng->poolCapped, 1u);

    // The alternation is kept per source: source 1 is due for the reseed pool next, yet source 2
    // starts with the first pool.
    Rng_AddEntropy(rng, 2, input, sizeof input, 4);
    EXPECT_EQ(rng->sources[2].poolEstimate, 4);
    EXPECT_EQ(rng->sources[2].toggle, 1);
    Rng_Destroy(rng);
}

TEST_F(RngTest, DestroyHandsTheNextThirtyTwoBytesToTheSeedWriter)
{
    const Bytes seed = Seed(32, 10);
    RngContext* twin = Create(seed);
    // The twin shows the stream itself: 40 bytes to be drawn, then the 32 that destruction should
    // hand over.
    const Bytes expected = Draw(twin, 40 + 32);
    Rng_Destroy(twin);

    Bytes saved;
    RngContext* rng = Create(seed, [](const uint8_t* b, uint32_t n, void* arg) {
        static_cast<Bytes*>(arg)->assign(b, b + n);
    }, &saved);
    // Forty bytes are five whole blocks, so no tail is dropped and the saved seed starts at offset
    // 40.
    Draw(rng, 40);
    Rng_Destroy(rng);
    EXPECT_EQ(saved, Bytes(expected.begin() + 40, expected.end()));
}

TEST_F(RngTest, ThreadsDrawingAtOnceShareOneStreamWithoutLosingBlocks)
{
    const Bytes seed = Seed(32, 12);
    RngContext* twin = Create(seed);
    const Bytes stream = Draw(twin, 2 * 500 * 8);
    Rng_Destroy(twin);

    RngContext* rng = Create(seed);
    // Both elements exist before the threads start, so their addresses stay valid and each thread
    // appends only to its own.
    std::vector<Bytes> drawn(2);
    auto worker = [&](Bytes* out) {
        for (int i = 0; i < 500; ++i) {
            const Bytes block = Draw(rng, 8);
            out->insert(out->end(), block.begin(), block.end());
        }
    };
    std::thread a(worker, &drawn[0]), b(worker, &drawn[1]);
    a.join();
    b.join();
    Rng_Destroy(rng);

    // Each block of the single-threaded stream went to exactly one thread.
    std::vector<Bytes> expected, got;
    for (size_t i = 0; i < stream.size(); i += 8) {
        expected.emplace_back(stream.begin() + long(i), stream.begin() + long(i + 8));
    }
    for (const Bytes& d : drawn) {
        for (size_t i = 0; i < d.size(); i += 8) {
            got.emplace_back(d.begin() + long(i), d.begin() + long(i + 8));
        }
    }
    // How the threads interleave is not fixed, so both lists are sorted. A lost, repeated or torn
    // block still makes them differ.
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
}

TEST_F(RngTest, RefusesBadArgumentsWithoutWriting)
{
    // One byte short of the 32-byte minimum.
    const Bytes shortSeed(31, 1);
    EXPECT_EQ(Rng_Create(shortSeed.data(), shortSeed.size(), nullptr, nullptr), nullptr);
    EXPECT_EQ(Rng_Create(nullptr, 32, nullptr, nullptr), nullptr);
    // A null generator is refused even when no bytes are asked for.
    EXPECT_EQ(Rng_GetBytes(nullptr, nullptr, 0), 0);
    RngContext* rng = Create(Seed(32, 11));
    EXPECT_EQ(Rng_GetBytes(rng, nullptr, 8), 0);
    Rng_Destroy(rng);
}

}  // namespace
