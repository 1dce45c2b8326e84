// The parser's storage primitives: a block pool, the ordered record store built on it, a
// power-of-two name hash whose chains run through the stored records, and a growable byte
// buffer. A parse allocates records and frees whole stores at its end; nothing frees one item.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t { CFGPOOL_ZERO = 1 };  // every item handed out is zeroed

// Fixed-size items taken from heap chunks. A free slot's first word links to the next free
// slot; a chunk's first word links to the previous chunk.
struct CfgPool {
    void* freeList;
    void* chunkList;
    uint32_t itemSize;
    uint32_t slotSize;       // item size rounded up to a multiple of 8, so slots hold pointers
    uint32_t itemsPerChunk;
    uint32_t flags;
    uint32_t handedOut;
    uint32_t chunks;
};

// itemsPerChunk 0 chooses: about 2 KB chunks, about 8 KB for items above 256 bytes, one item
// per chunk above 8 KB.
void CfgPool_Init(CfgPool* pool, uint32_t itemSize, uint32_t itemsPerChunk, uint32_t flags);
void* CfgPool_Alloc(CfgPool* pool);
// Gives every chunk back to the C library; all items of the pool become invalid.
void CfgPool_Destroy(CfgPool* pool);
// For tests: `observer` (null: none) sees each chunk just before it is freed, so a test can
// check that a secret its store wipes is gone from the memory given back.
void CfgPool_SetChunkObserver(void (*observer)(const void* chunk, size_t bytes));

// Texts of one parse, copied one behind the other into pool chunks and given back together.
// Small texts malloc'd one by one were most of what the C library's allocator had to search for.
// The owned arrays of a parse's records (address lists, interface bitmaps) come from the same
// arenas: a store whose records own nothing else is freed without a walk over its records, where
// each record's free() was a cache miss at the end of the model's load.
struct CfgTextArena {
    CfgPool blocks;
    char* next;
    uint32_t left;
    void* large;  // arrays above a quarter block, malloc'd one by one, linked through their first word
};

void CfgTextArena_Init(CfgTextArena* arena);
// A terminated copy of `length` bytes (a line's part: at most a few KiB), or null when memory
// ran out or the text is longer than a block.
char* CfgTextArena_Copy(CfgTextArena* arena, const char* text, size_t length);
// `bytes` zeroed bytes aligned for any record, or null when memory ran out. Nothing is given back
// before the arena is freed (an array replaced during the parse stays until then).
void* CfgTextArena_Alloc(CfgTextArena* arena, size_t bytes);
// Gives every text and array back; all become invalid.
void CfgTextArena_Free(CfgTextArena* arena);

// Zeroed items of one size that only what points to them reaches (no index), with the texts and
// arrays they own in an arena: given back together, without a walk over the items.
struct CfgItemStore {
    CfgPool items;
    CfgTextArena texts;
};

// Frees what the store held, then sets it up for items of `itemSize` bytes.
void CfgItemStore_Init(CfgItemStore* store, uint32_t itemSize);
void CfgItemStore_Free(CfgItemStore* store);

// An ordered store of zeroed records of one size; records keep their address until the store
// is freed. A zeroed header is an empty, unset store.
struct VChunk {
    void** papItems;
    CfgPool pool;
    uint32_t recordSize;
    uint32_t count;
    uint32_t capacity;
};

// 1, or 0 when the pointer array cannot be had (a line on standard output). Setting up a store
// that is set up already frees its records first.
int32_t VChunk_Init(VChunk* store, uint32_t recordSize, uint32_t capacity);
// A new zeroed record appended at the end, or null (a line on standard output).
void* VChunk_Alloc(VChunk* store);
// Frees records and pointer array and zeroes the header; returns 0.
int32_t VChunk_Free(VChunk* store);

template <typename T>
T* VChunk_At(const VChunk& store, uint32_t index) {
    return index < store.count ? static_cast<T*>(store.papItems[index]) : nullptr;
}

// Buckets of entry chains; the chain link lives in the entries. Small tables use the four
// inline buckets, so a table must not be moved while it is in use.
struct CfgHash {
    void** buckets;
    uint32_t exponent;   // 2^exponent buckets
    uint32_t count;      // entries
    uint32_t threshold;  // the table grows when count rises above this
    void* inlineBuckets[4];
};

void CfgHash_Init(CfgHash* table);
void CfgHash_Clear(CfgHash* table);
// 1 when the bucket array was replaced (all buckets empty: the caller enters every entry again).
int32_t CfgHash_Resize(CfgHash* table, uint32_t wanted);
// Call after counting a new entry: 1 when the table grew (enter every entry again), 0 when
// the caller pushes just the new entry onto its chain.
int32_t CfgHash_Grow(CfgHash* table);
// Bucket index of a 32-bit hash (Fibonacci hashing on the top bits).
uint32_t CfgHash_Bucket(const CfgHash* table, uint32_t hash);
// Case-insensitive hash of a name.
uint32_t CfgHash_Name(const char* name);

// A growable byte buffer; texts stored in it carry their own terminators.
struct CfgBuf {
    char* data;
    int32_t capacity;
    int32_t length;
};

// 1, or 0 when memory ran out (buffer unchanged). Keeps at least one spare byte behind the data.
int32_t CfgBuf_Append(CfgBuf* buffer, const void* bytes, int32_t count);
