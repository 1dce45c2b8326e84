/*
 * Turns a seed into a stream of cipher blocks. Rng_Create mixes seed and time into the key and
 * both pools, then Reseed derives the first cipher schedule and counter. Draws go through
 * NextBlock, which steps the counter, encrypts it and changes the key at intervals; entropy in the
 * reseed pool reaches the output through Reseed. Draws, added entropy and reseeds take the
 * generator's lock, while the inner helpers expect the caller to hold it. Rng_Startup has to run
 * before Rng_Create if the timestamp counter is to be used.
 */
#include "link/crypto/Rng.h"

#include <cstring>
#include <ctime>
#include <new>

#include "foundation/ErrorCode.h"
#include "link/crypto/CryptoUtil.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace {

// Set by Rng_Startup; read by Rng_ReadTimestamp.
bool g_haveTimestampCounter = false;

int RealHasTimestampCounter() { return Cpu_HasTimestampCounter(); }

uint32_t RealReadTimestampCounter()
{
#if defined(__x86_64__) || defined(__i386__)
    return uint32_t(__rdtsc());
#else
    return 0;
#endif
}

uint32_t RealTimeSeconds() { return uint32_t(time(nullptr)); }

const RngTimeHooks kRealHooks = {RealHasTimestampCounter, RealReadTimestampCounter, RealTimeSeconds};
const RngTimeHooks* g_hooks = &kRealHooks;

// Holds the generator's lock for a scope, when it could be taken.
class LockGuard {
public:
    // Taking the lock can fail, so users must test held() before touching the generator.
    explicit LockGuard(SysLock* lock) : lock_(lock), held_(Sys_Lock(lock) == 0) {}
    ~LockGuard()
    {
        if (held_) {
            Sys_Unlock(lock_);
        }
    }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;
    bool held() const { return held_; }

private:
    SysLock* lock_;
    bool held_;
};

// Not a rotation: the right shift is by 17.
inline uint32_t Stir(uint32_t x) { return ((x << 5) + (x >> 17)) ^ 0x9E3779B9u; }

// Steps the two halves separately, with no carry between them. Both increments are odd, so the low
// word cycles through 2^32 values and the high word, which skips zero, through 2^32 - 1. These
// lengths share no factor, so the pair repeats only after their product.
void CounterStep(RngContext* rng)
{
    rng->counterLow += 0x9E3779B9u;
    rng->counterHigh += 0x243F6A89u;
    if (rng->counterHigh == 0) {
        rng->counterHigh += 0x243F6A89u;
    }
}

void EncryptCounter(RngContext* rng, uint8_t out[CAST128_BLOCK_LEN])
{
    uint8_t block[CAST128_BLOCK_LEN];
    Crypto_StoreLe32(block, rng->counterLow);
    Crypto_StoreLe32(block + 4, rng->counterHigh);
    Cast128_EcbCrypt(&rng->schedule, out, CAST128_BLOCK_LEN, block, sizeof block, 1);
}

// One output block; the caller holds the lock.
void NextBlock(RngContext* rng, uint8_t out[CAST128_BLOCK_LEN])
{
    const uint32_t n = rng->blockCount++;
    // After a reseed, draws with n from 0 to 99 use the present key; the one that finds n at 100
    // replaces it first.
    if (n >= RNG_BLOCKS_PER_KEY) {
        rng->blockCount = 0;
        CounterStep(rng);
        // Both key halves are encrypted under the old schedule, which stays in force until
        // Cast128_SetKey. The counter runs on across the change.
        EncryptCounter(rng, rng->key);
        CounterStep(rng);
        EncryptCounter(rng, rng->key + 8);
        Cast128_SetKey(&rng->schedule, rng->key, RNG_KEY_LEN);
    }
    CounterStep(rng);
    EncryptCounter(rng, out);
}

void Sha1Once(uint8_t out[SHA1_DIGEST_LEN], const void* a, size_t aLen, const void* b, size_t bLen,
              const void* c = nullptr, size_t cLen = 0)
{
    Sha1Context h;
    Sha1_Init(&h);
    Sha1_Update(&h, a, aLen);
    Sha1_Update(&h, b, bLen);
    Sha1_Update(&h, c, cLen);
    // The output is written only after all inputs are absorbed, so callers may pass the same
    // buffer as input and output.
    Sha1_Final(&h, out);
}

// Derives a new key from the reseed pool and the old key, then restarts the counter. The caller
// holds the lock or, as in Rng_Create, is the only one to know the generator.
void Reseed(RngContext* rng, uint32_t rounds)
{
    uint8_t d0[SHA1_DIGEST_LEN], d[SHA1_DIGEST_LEN];
    Sha1_Final(&rng->reseedPool, d0);
    memcpy(d, d0, sizeof d);
    // A request for 0 rounds runs 2, and one for 50 runs 10.
    rounds = rounds < 2 ? 2 : rounds > 10 ? 10 : rounds;
    for (uint32_t i = 1; i <= rounds; ++i) {
        uint8_t le[4];
        Crypto_StoreLe32(le, i);
        Sha1Once(d, d, sizeof d, d0, sizeof d0, le, sizeof le);
    }
    // Hashing the old key in makes the new one depend on earlier state as well as on the pool.
    // Only 16 of the 20 digest bytes are kept.
    Sha1Once(d, d, sizeof d, rng->key, RNG_KEY_LEN);
    memcpy(rng->key, d, RNG_KEY_LEN);
    rng->blockCount = 0;
    Cast128_SetKey(&rng->schedule, rng->key, RNG_KEY_LEN);

    uint8_t zero[CAST128_BLOCK_LEN] = {}, c[CAST128_BLOCK_LEN];
    // The counter starts at the encryption of a zero block, so its start depends on the new key.
    Cast128_EcbCrypt(&rng->schedule, c, sizeof c, zero, sizeof zero, 1);
    rng->counterLow = Crypto_LoadLe32(c);
    rng->counterHigh = Crypto_LoadLe32(c + 4);
    for (RngSource& s : rng->sources) {
        s.reseedEstimate = 0;
    }
    Secret_Wipe(d0, sizeof d0);
    Secret_Wipe(d, sizeof d);
    Secret_Wipe(c, sizeof c);
    // Dropping the cache makes the next Rng_GetUInt32 draw under the new key instead of serving
    // leftovers of the old one.
    Secret_Wipe(rng->cache, sizeof rng->cache);
    rng->cacheLeft = 0;
}

// Adds input to a pool and the estimate to the source's count for it; reaching
// the cap is counted once, later input finds the count full.
void FeedPool(Sha1Context* pool, const uint8_t* bytes, size_t len, uint32_t estimate, uint8_t* count,
              uint32_t cap, uint32_t* capped)
{
    // The bytes go in even when the count is full; the estimate affects only the bookkeeping.
    Sha1_Update(pool, bytes, len);
    if (*count < cap) {
        // The sum is 64-bit because a large estimate could wrap 32 bits and look small. With count
        // 90, estimate 20 and cap 100, the sum 110 sets the count to 100 and adds one to capped.
        const uint64_t sum = uint64_t(*count) + estimate;
        if (sum >= cap) {
            *count = uint8_t(cap);
            ++*capped;
        } else {
            *count = uint8_t(sum);
        }
    }
}

}  // namespace

// The hooks are kept by pointer, so the struct must outlive their use. A changed
// hasTimestampCounter takes effect at the next Rng_Startup.
void Rng_SetTimeHooks(const RngTimeHooks* hooks) { g_hooks = hooks ? hooks : &kRealHooks; }

void Rng_Startup(void) { g_haveTimestampCounter = g_hooks->hasTimestampCounter() != 0; }

void Rng_Cleanup(void) {}

int Cpu_HasTimestampCounter(void)
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        // CPUID leaf 1 reports the timestamp counter in EDX bit 4.
        return (d >> 4) & 1;
    }
#endif
    return 0;
}

int Rng_ReadTimestamp(uint32_t* out)
{
    if (Util_IsBadPtr(out)) {
        Err_Set(ERR_BADARG);
        return 0;
    }
    if (!g_haveTimestampCounter) {
        *out = 0;
        return 0;
    }
    *out = g_hooks->readTimestampCounter();
    return 1;
}

// The caller owns the result and ends it with Rng_Destroy. A bad seed, lack of memory or a failed
// lock setup gives null.
RngContext* Rng_Create(const uint8_t* seed, size_t seedLen, RngSeedSaveFn seedSave, void* arg)
{
    if (Util_IsBadPtr(seed) || seedLen < 32) {
        Err_Set(ERR_BADARG);
        return nullptr;
    }
    // Value-initialisation zeroes the counts, toggles and cacheLeft, so the first input of each
    // source goes to the first pool.
    RngContext* rng = new (std::nothrow) RngContext{};
    if (!rng) {
        Err_Set(ERR_NOMEM);
        return nullptr;
    }
    if (Sys_InitLock(&rng->lock) != 0) {
        delete rng;
        return nullptr;
    }
    rng->seedSave = seedSave;
    rng->seedSaveArg = arg;

    uint8_t k[32];
    memcpy(k, seed, sizeof k);
    if (seedLen > sizeof k) {
        // Fold the whole seed in, so names, ids, counters and system
        // randomness after the seed file's bytes count too.
        uint8_t h[SHA1_DIGEST_LEN];
        // Hashing the seed behind a 0 byte and then a 1 byte gives two different digests; 16 bytes
        // of each cover the 32 bytes of k.
        for (uint8_t part = 0; part < 2; ++part) {
            Sha1Once(h, &part, 1, seed, seedLen);
            for (size_t i = 0; i < 16; ++i) {
                k[16 * part + i] ^= h[i];
            }
        }
        Secret_Wipe(h, sizeof h);
    }

    uint32_t x = 0;
    if (!Rng_ReadTimestamp(&x)) {
        x = g_hooks->timeSeconds();
    }
    // Each key byte takes the low byte of a fresh Stir value, and x carries on into the loop that
    // fills the reseed pool.
    for (uint8_t& b : k) {
        x = Stir(x);
        b ^= uint8_t(x);
    }
    memcpy(rng->key, k, RNG_KEY_LEN);
    Sha1_Init(&rng->pool);
    Sha1_Init(&rng->reseedPool);
    Sha1_Update(&rng->pool, k, sizeof k);
    for (int i = 0; i < 10; ++i) {
        x = Stir(x);
        uint8_t le[4];
        Crypto_StoreLe32(le, x);
        Sha1_Update(&rng->reseedPool, le, sizeof le);
        Sha1_Update(&rng->reseedPool, k, sizeof k);
    }
    Secret_Wipe(k, sizeof k);
    // Needs the key and the reseed pool filled above, since both go into the first working key.
    Reseed(rng, 10);
    return rng;
}

void Rng_Destroy(RngContext* rng)
{
    if (Util_IsBadPtr(rng)) {
        return;
    }
    // The saved bytes must be drawn while the key and lock still work. The callback then runs
    // without the lock held.
    Rng_GetBytes(rng, rng->seedSaveBuf, sizeof rng->seedSaveBuf);
    if (rng->seedSave) {
        rng->seedSave(rng->seedSaveBuf, sizeof rng->seedSaveBuf, rng->seedSaveArg);
    }
    // Wait for a draw still running on another thread.
    if (Sys_Lock(&rng->lock) == 0) {
        Sys_Unlock(&rng->lock);
    }
    // The lock lies inside the structure, so it is deleted before the wipe. Callers must start no
    // new call on this generator once destruction begins.
    Sys_DeleteLock(&rng->lock);
    Secret_Wipe(rng, sizeof *rng);
    delete rng;
}

void Rng_AddEntropy(RngContext* rng, uint32_t source, const uint8_t* bytes, size_t len, uint32_t estimate)
{
    if (Util_IsBadPtr(rng) || (len != 0 && Util_IsBadPtr(bytes))) {
        Err_Set(ERR_BADARG);
        return;
    }
    if (source >= RNG_SOURCES) {
        return;
    }
    LockGuard guard(&rng->lock);
    if (!guard.held()) {
        return;
    }
    RngSource& s = rng->sources[source];
    if (s.toggle == 0) {
        FeedPool(&rng->pool, bytes, len, estimate, &s.poolEstimate, RNG_POOL_CAP, &rng->poolCapped);
    } else {
        FeedPool(&rng->reseedPool, bytes, len, estimate, &s.reseedEstimate, RNG_RESEED_CAP, &rng->reseedCapped);
    }
    // Each source alternates by itself: its inputs 1, 3, 5 go to the first pool and 2, 4, 6 to the
    // reseed pool, whatever other sources do.
    s.toggle ^= 1;
}

int Rng_GetBytes(RngContext* rng, uint8_t* out, size_t len)
{
    if (Util_IsBadPtr(rng) || (len != 0 && Util_IsBadPtr(out))) {
        Err_Set(ERR_BADARG);
        return 0;
    }
    LockGuard guard(&rng->lock);
    if (!guard.held()) {
        return 0;
    }
    size_t pos = 0;
    // A request for 20 bytes writes two whole blocks straight to the output; the tail below takes
    // 4 bytes of a third and discards the rest.
    for (; len - pos >= CAST128_BLOCK_LEN; pos += CAST128_BLOCK_LEN) {
        NextBlock(rng, out + pos);
    }
    if (pos < len) {
        uint8_t block[CAST128_BLOCK_LEN];
        NextBlock(rng, block);
        memcpy(out + pos, block, len - pos);
        Secret_Wipe(block, sizeof block);
    }
    return 1;
}

// Failure gives 0, which is also a possible random value, so the result alone can't show an error.
uint32_t Rng_GetUInt32(RngContext* rng)
{
    if (Util_IsBadPtr(rng)) {
        Err_Set(ERR_BADARG);
        return 0;
    }
    // Locked as well: the cache and the counter are shared with Rng_GetBytes.
    LockGuard guard(&rng->lock);
    if (!guard.held()) {
        return 0;
    }
    // One refill is 8 blocks, enough for 16 values, served front to back: with cacheLeft at 60 the
    // next value starts at offset 4.
    if (rng->cacheLeft < 4) {
        for (size_t i = 0; i < RNG_CACHE_LEN; i += CAST128_BLOCK_LEN) {
            NextBlock(rng, rng->cache + i);
        }
        rng->cacheLeft = RNG_CACHE_LEN;
    }
    const uint8_t* p = rng->cache + (RNG_CACHE_LEN - rng->cacheLeft);
    const uint32_t v = Crypto_LoadLe32(p);
    // A value handed out is erased so that it doesn't linger in the cache.
    Secret_Wipe(const_cast<uint8_t*>(p), 4);
    rng->cacheLeft -= 4;
    return v;
}

void Rng_Reseed(RngContext* rng, uint32_t rounds)
{
    if (Util_IsBadPtr(rng)) {
        Err_Set(ERR_BADARG);
        return;
    }
    LockGuard guard(&rng->lock);
    if (guard.held()) {
        Reseed(rng, rounds);
    }
}
