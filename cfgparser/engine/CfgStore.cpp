/*
 * Hands out memory for a parse and takes it back in bulk. Everything rests on the pool, which cuts
 * malloc'd chunks into equal slots: the text arena uses it for blocks, the item store for items,
 * and the record store adds a growing pointer array that gives its records an order. The hash owns
 * only its bucket array, never the entries, so its user relinks them after a resize. Stores must
 * be zeroed or set up before use, because the Init and Free functions of the item and record
 * stores look at the old contents.
 */
#include "cfgparser/engine/CfgStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kSlotAlign = 8;
// VChunk_Alloc stops doubling here, which keeps the doubled 32-bit capacity far from overflow.
constexpr uint32_t kMaxPointerArray = 0x10000000;  // records; far above any configuration

// The slot size must not be 0. Slots of 24 bytes give 2048 / 24 = 85 items; 304 bytes would give
// only 6, so 8192 / 304 = 26 is used; 10000 bytes give 0 and end as 1.
uint32_t AutoItemsPerChunk(uint32_t slotSize) {
    uint32_t n = 2048 / slotSize;
    if (n < 8) n = 8192 / slotSize;
    return n ? n : 1;
}

// The leading pointer is the link to the previous chunk.
size_t ChunkBytes(const CfgPool* pool) { return sizeof(void*) + size_t(pool->slotSize) * pool->itemsPerChunk; }

void (*g_chunkObserver)(const void*, size_t) = nullptr;

}  // namespace

void CfgPool_SetChunkObserver(void (*observer)(const void* chunk, size_t bytes)) { g_chunkObserver = observer; }

// Allocates nothing; the first chunk comes with the first item. The memset forgets any chunks the
// pool still holds, so a used pool has to be destroyed first.
void CfgPool_Init(CfgPool* pool, uint32_t itemSize, uint32_t itemsPerChunk, uint32_t flags) {
    std::memset(pool, 0, sizeof *pool);
    pool->itemSize = itemSize;
    // Rounds up to a multiple of 8: 13 becomes 20 / 8 * 8 = 16. An item size of 0 gets a slot of 8
    // below, so that a free slot can hold its link and the chunk size can be divided by it.
    uint32_t slot = (itemSize + kSlotAlign - 1) / kSlotAlign * kSlotAlign;
    pool->slotSize = slot ? slot : kSlotAlign;
    pool->itemsPerChunk = itemsPerChunk ? itemsPerChunk : AutoItemsPerChunk(pool->slotSize);
    pool->flags = flags;
}

// Pops the first free slot, and gets a new chunk only when none is left.
void* CfgPool_Alloc(CfgPool* pool) {
    if (pool->freeList == nullptr) {
        // A destroyed pool is all zero as well, so it yields null until it is set up again.
        if (pool->slotSize == 0) return nullptr;  // never set up
        const size_t bytes = ChunkBytes(pool);
        auto* chunk = static_cast<char*>(std::malloc(bytes));
        if (chunk == nullptr) return nullptr;
        *reinterpret_cast<void**>(chunk) = pool->chunkList;
        pool->chunkList = chunk;
        ++pool->chunks;
        char* first = chunk + sizeof(void*);
        // Links the slots in address order, so items of one chunk are handed out front to back;
        // the last link is null and brings on the next chunk.
        for (uint32_t i = 0; i < pool->itemsPerChunk; ++i) {
            char* slot = first + size_t(i) * pool->slotSize;
            *reinterpret_cast<void**>(slot) =
                i + 1 < pool->itemsPerChunk ? slot + pool->slotSize : nullptr;
        }
        pool->freeList = first;
    }
    void* item = pool->freeList;
    pool->freeList = *static_cast<void**>(item);
    ++pool->handedOut;
    // Also clears the free-list link, which otherwise stays in the item's first word.
    if (pool->flags & CFGPOOL_ZERO) std::memset(item, 0, pool->slotSize);
    return item;
}

void CfgPool_Destroy(CfgPool* pool) {
    void* chunk = pool->chunkList;
    // Taken once, since all chunks of a pool have the same size.
    const size_t bytes = chunk ? ChunkBytes(pool) : 0;
    while (chunk) {
        // The link lives inside the chunk and must be read before the free.
        void* previous = *static_cast<void**>(chunk);
        if (g_chunkObserver) g_chunkObserver(chunk, bytes);
        std::free(chunk);
        chunk = previous;
    }
    std::memset(pool, 0, sizeof *pool);
}

namespace {
constexpr uint32_t kArenaBlock = 16384;
}  // namespace

void CfgTextArena_Init(CfgTextArena* arena) {
    CfgPool_Init(&arena->blocks, kArenaBlock, 1, 0);
    arena->next = nullptr;
    arena->left = 0;
    arena->large = nullptr;
}

// Up to 16383 characters fit, as the terminator needs the last byte. When the current block is too
// short, its tail is given up and the text starts a new block.
char* CfgTextArena_Copy(CfgTextArena* arena, const char* text, size_t length) {
    if (length >= kArenaBlock) return nullptr;
    if (length + 1 > arena->left) {
        auto* block = static_cast<char*>(CfgPool_Alloc(&arena->blocks));
        if (block == nullptr) return nullptr;
        arena->next = block;
        arena->left = kArenaBlock;
    }
    char* copy = arena->next;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    arena->next += length + 1;
    arena->left -= uint32_t(length + 1);
    return copy;
}

// Small arrays share the blocks with the texts; those above 4096 bytes get their own allocation,
// so they don't use up a block.
void* CfgTextArena_Alloc(CfgTextArena* arena, size_t bytes) {
    constexpr size_t kAlign = alignof(std::max_align_t);
    if (bytes == 0) bytes = 1;
    if (bytes > kArenaBlock / 4) {
        if (bytes > SIZE_MAX - kAlign) return nullptr;
        // A whole alignment unit is put in front, though the link needs only a pointer, so that
        // the array behind it stays aligned.
        auto* block = static_cast<char*>(std::calloc(1, kAlign + bytes));
        if (block == nullptr) return nullptr;
        *reinterpret_cast<void**>(block) = arena->large;
        arena->large = block;
        return block + kAlign;
    }
    // With an alignment of 16 and an address ending in 5, skip is 11; the outer remainder turns 16
    // into 0 for an aligned address.
    size_t skip = arena->next ? (kAlign - reinterpret_cast<uintptr_t>(arena->next) % kAlign) % kAlign : 0;
    if (bytes + skip > arena->left) {
        auto* block = static_cast<char*>(CfgPool_Alloc(&arena->blocks));
        if (block == nullptr) return nullptr;
        arena->next = block;
        arena->left = kArenaBlock;
        // Worked out again, because a block starts behind its chunk's link and need not be
        // aligned.
        skip = (kAlign - reinterpret_cast<uintptr_t>(block) % kAlign) % kAlign;
    }
    char* array = arena->next + skip;
    // The pool was set up without CFGPOOL_ZERO, so the zeroing is done here.
    std::memset(array, 0, bytes);
    arena->next = array + bytes;
    arena->left -= uint32_t(skip + bytes);
    return array;
}

void CfgTextArena_Free(CfgTextArena* arena) {
    CfgPool_Destroy(&arena->blocks);
    while (arena->large) {
        void* next = *static_cast<void**>(arena->large);
        std::free(arena->large);
        arena->large = next;
    }
    arena->next = nullptr;
    arena->left = 0;
}

void CfgItemStore_Init(CfgItemStore* store, uint32_t itemSize) {
    CfgItemStore_Free(store);
    CfgPool_Init(&store->items, itemSize, 0, CFGPOOL_ZERO);
    CfgTextArena_Init(&store->texts);
}

void CfgItemStore_Free(CfgItemStore* store) {
    CfgPool_Destroy(&store->items);
    CfgTextArena_Free(&store->texts);
}

// The capacity sets the records per chunk, while the pointer array is held between 8 and 256
// entries at first: 5 gives 8, 100 gives 100, and 0 or 1000 gives 256.
int32_t VChunk_Init(VChunk* store, uint32_t recordSize, uint32_t capacity) {
    if (store->papItems) VChunk_Free(store);
    std::memset(store, 0, sizeof *store);
    CfgPool_Init(&store->pool, recordSize, capacity, CFGPOOL_ZERO);
    uint32_t slots = capacity;
    if (capacity == 0 || capacity >= 256) slots = 256;
    else if (capacity <= 8) slots = 8;
    size_t bytes = sizeof(void*) * slots;
    store->papItems = static_cast<void**>(std::malloc(bytes));
    if (store->papItems == nullptr) {
        std::printf("pArr->papItems = malloc(%u) FAILED", unsigned(bytes));
        CfgPool_Destroy(&store->pool);
        return 0;
    }
    store->capacity = slots;
    store->recordSize = recordSize;
    return 1;
}

// Makes room for the pointer before taking a record, so count rises only when both succeeded.
// Growing moves the pointers, never the records.
void* VChunk_Alloc(VChunk* store) {
    if (store->papItems == nullptr) return nullptr;
    if (store->count == store->capacity) {
        if (store->capacity >= kMaxPointerArray) return nullptr;
        size_t bytes = sizeof(void*) * store->capacity * 2;
        // Kept in a separate variable, because a failed realloc leaves the old array valid and in
        // use.
        auto* grown = static_cast<void**>(std::realloc(store->papItems, bytes));
        if (grown == nullptr) {
            std::printf("realloc(pArr->papItems, %u) FAILED", unsigned(bytes));
            return nullptr;
        }
        store->papItems = grown;
        store->capacity *= 2;
    }
    void* record = CfgPool_Alloc(&store->pool);
    if (record == nullptr) {
        std::printf("VChunk_Alloc() FAILED");
        return nullptr;
    }
    store->papItems[store->count++] = record;
    return record;
}

int32_t VChunk_Free(VChunk* store) {
    if (store->papItems) {
        std::free(store->papItems);
        CfgPool_Destroy(&store->pool);
    }
    std::memset(store, 0, sizeof *store);
    return 0;
}

void CfgHash_Init(CfgHash* table) {
    std::memset(table->inlineBuckets, 0, sizeof table->inlineBuckets);
    table->buckets = table->inlineBuckets;
    table->exponent = 2;
    table->count = 0;
    table->threshold = 4;
}

// Frees the bucket array but not the entries, which belong to their store.
void CfgHash_Clear(CfgHash* table) {
    if (table->buckets && table->buckets != table->inlineBuckets) std::free(table->buckets);
    std::memset(table->inlineBuckets, 0, sizeof table->inlineBuckets);
    table->buckets = table->inlineBuckets;
    table->exponent = 2;
    table->count = 0;
    table->threshold = 0;
}

// Picks 256 buckets or more, at least twice `wanted`, up to 2^26. Wanting 5 gives 256 buckets and
// a threshold of 128; wanting 130 gives 512 and 256. If memory runs out, the old buckets and
// chains stay in use.
int32_t CfgHash_Resize(CfgHash* table, uint32_t wanted) {
    if (wanted <= table->threshold) return 0;
    uint32_t exponent = 8;
    while (exponent <= 25 && (uint64_t(1) << exponent) < uint64_t(wanted) * 2) ++exponent;
    size_t buckets = size_t(1) << exponent;
    auto* array = static_cast<void**>(std::calloc(buckets, sizeof(void*)));
    if (array == nullptr) return 0;
    if (table->buckets && table->buckets != table->inlineBuckets) std::free(table->buckets);
    std::memset(table->inlineBuckets, 0, sizeof table->inlineBuckets);
    table->buckets = array;
    table->exponent = exponent;
    table->threshold = uint32_t(buckets / 2);
    return 1;
}

int32_t CfgHash_Grow(CfgHash* table) {
    if (table->count > table->threshold) return CfgHash_Resize(table, table->count + 1);
    return 0;
}

// The exponent must be at least 1, as a shift by 32 is undefined. Hash 1 with four buckets gives
// 0x9E3779B9 >> 30 = 2.
uint32_t CfgHash_Bucket(const CfgHash* table, uint32_t hash) {
    return uint32_t(hash * 0x9E3779B9u) >> (32 - table->exponent);
}

uint32_t CfgHash_Name(const char* name) {
    uint32_t h = 0x12345678u;
    for (const char* p = name; *p; ++p) {
        char c = *p;
        if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
        // Going through signed char gives bytes above 127 the same hash whether plain char is
        // signed or not.
        h = h * 31u + uint32_t(int32_t(static_cast<signed char>(c)));
    }
    return h;
}

// `bytes` must not point into the buffer, since realloc may move it.
int32_t CfgBuf_Append(CfgBuf* buffer, const void* bytes, int32_t count) {
    if (count < 0 || buffer->length < 0) return 0;
    // Leaves 1024 to spare, so that rounding the capacity up cannot overflow.
    if (count > INT32_MAX - buffer->length - 1024) return 0;
    int32_t need = buffer->length + count;
    // Equality grows too, which keeps the spare byte: 1000 bytes plus 24 need 1024, and the
    // capacity becomes 2048.
    if (need >= buffer->capacity) {
        int32_t capacity = buffer->capacity > 0 ? buffer->capacity : 0;
        while (need >= capacity) capacity += 1024;
        auto* data = static_cast<char*>(std::realloc(buffer->data, size_t(capacity)));
        if (data == nullptr) return 0;
        buffer->data = data;
        buffer->capacity = capacity;
    }
    if (count) std::memcpy(buffer->data + buffer->length, bytes, size_t(count));
    buffer->length = need;
    return 1;
}
