// The process's random generator: two SHA-1 pools collect entropy, and output
// is a counter encrypted with CAST-128 under a key that is replaced from the
// generator's own output every 100 blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/SysLock.h"
#include "link/crypto/Cast128.h"
#include "link/crypto/Sha1.h"

enum : uint32_t {
    RNG_KEY_LEN = 16,
    RNG_SOURCES = 16,
    RNG_CACHE_LEN = 64,
    RNG_SEED_SAVE_LEN = 32,
    RNG_BLOCKS_PER_KEY = 100,
    RNG_POOL_CAP = 160,    // estimate cap toward the first pool
    RNG_RESEED_CAP = 100,  // estimate cap toward the second (reseed) pool
};

using RngSeedSaveFn = void (*)(const uint8_t* bytes, uint32_t count, void* arg);

struct RngSource {
    uint8_t reseedEstimate;  // toward the second pool, 0..100
    uint8_t poolEstimate;    // toward the first pool, 0..160
    uint8_t toggle;          // pool of the next input: 0 first, 1 second
};

struct RngContext {
    uint8_t key[RNG_KEY_LEN];
    Sha1Context pool;
    Sha1Context reseedPool;
    uint32_t counterLow;
    uint32_t counterHigh;
    Cast128Key schedule;
    uint32_t blockCount;  // blocks since the last key change
    RngSource sources[RNG_SOURCES];
    uint32_t reseedCapped;  // times a source reached the cap (kept, not consulted)
    uint32_t poolCapped;
    uint8_t cache[RNG_CACHE_LEN];  // output for Rng_GetUInt32
    uint32_t cacheLeft;
    RngSeedSaveFn seedSave;
    void* seedSaveArg;
    uint8_t seedSaveBuf[RNG_SEED_SAVE_LEN];
    SysLock lock;
};

// Where the generator reads time; tests replace it so that a seed and a time
// give a fixed output.
struct RngTimeHooks {
    int (*hasTimestampCounter)();
    uint32_t (*readTimestampCounter)();  // low 32 bits
    uint32_t (*timeSeconds)();
};
// Null restores the processor's counter and the system clock.
void Rng_SetTimeHooks(const RngTimeHooks* hooks);

void Rng_Startup(void);
void Rng_Cleanup(void);
int Cpu_HasTimestampCounter(void);
// The counter's low word and 1 once Rng_Startup found a counter, else 0 and 0.
int Rng_ReadTimestamp(uint32_t* out);

// A new generator from the seed (at least 32 bytes; the first 32 are the
// key material and any further bytes are folded into it), or null.
RngContext* Rng_Create(const uint8_t* seed, size_t seedLen, RngSeedSaveFn seedSave, void* arg);
// Hands 32 fresh bytes to the seed-save callback, then wipes and frees.
void Rng_Destroy(RngContext* rng);
// Feeds source 0..15 (others are ignored) into one pool, alternating.
void Rng_AddEntropy(RngContext* rng, uint32_t source, const uint8_t* bytes, size_t len, uint32_t estimate);
// Answers 1 when the output was filled, 0 when nothing was written.
int Rng_GetBytes(RngContext* rng, uint8_t* out, size_t len);
uint32_t Rng_GetUInt32(RngContext* rng);
// New key and counter from the second pool; rounds are clamped to 2..10.
void Rng_Reseed(RngContext* rng, uint32_t rounds);

// Fills the buffer from the process's generator (Seed_Generator). 1 when filled, 0 when
// there is no generator or a bad pointer.
int Rng_FillBytes(void* buffer, size_t length);
