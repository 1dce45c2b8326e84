// Memory of the schema engine: fixed-size pools (one per pooled type) and a general allocator
// that serves small requests from 15 size classes and sends larger ones to the C heap.
//
// Freed items go back to their pool's free list; chunks return to the heap when the engine
// stops (Mem_ReleaseAll, Pool_Release), and a type pool's chunks also when none of its items is
// out any more (Type::TrimPool; the validation host trims every type pool after a document). A heap shortage prints kEngineOutOfMemoryText through
// the engine's message sink and yields null.
//
// On 64-bit the links and headers are pointer-sized and items are 8-byte aligned: an item size
// is the requested size rounded up to a multiple of 8, and a size class keeps the usable size
// of the 32-bit layout (its nominal size minus 4) behind a pointer-sized header.
#pragma once

#include <cstddef>
#include <cstdint>

// One pool of equal items. All fields zero: not set up yet.
struct Pool {
    void* freeList;          // first free item; a free item's first word links the next
    void* chunkList;         // newest chunk; a chunk's first word links the previous one
    uint32_t requestedSize;  // size the pool was set up for (0: not set up)
    uint32_t itemSize;       // requested size rounded up to the item alignment
    uint32_t itemsPerChunk;
    uint32_t liveItems;  // handed out and not yet returned
    uint32_t chunkCount;
};

// Sets the pool up for items of `size` bytes (the pool must hold no chunk). Items per chunk:
// 2048 / item size, or 8192 / item size when that is below 8, at least 1.
uint32_t Pool_Init(Pool* pool, uint32_t size);
// An item of the pool. A pool not yet set up is set up for `size`; a request larger than the
// size the pool was set up for yields null without a message.
void* Pool_Alloc(Pool* pool, uint32_t size);
// Takes one item, adding a chunk when the free list is empty; null (after the message) when
// the heap fails.
void* Pool_TakeItem(Pool* pool);
// Returns an item to the pool's free list (the item must come from this pool).
void Pool_Free(Pool* pool, void* item);
// Frees every chunk and clears the descriptor; items still out lose their memory.
void Pool_Release(Pool* pool);
// Heap bytes held by the pool's chunks.
uint32_t Pool_MemoryUse(const Pool* pool);

// Number of size classes of Mem_Alloc.
inline constexpr int kMemSizeClassCount = 15;

// Sets up the size classes and zeroes the counters; nothing when already set up.
void Mem_InitSizeClasses();
// A block of `size` usable bytes, 8-byte aligned; null (after the message) when the heap fails.
void* Mem_Alloc(size_t size);
// Gives a block back; returns the number of blocks still live. Null is ignored.
uint32_t Mem_Free(void* block);
// Resizes a block (null: allocates). On failure the old block stays valid and unchanged and
// the result is null, as with the C library's realloc.
void* Mem_Realloc(void* block, size_t size);
// Frees every chunk of the size classes and zeroes the counters; returns the number of class
// blocks that were never freed.
uint32_t Mem_ReleaseAll();
// Diagnostic report of the size classes through the message sink; returns the last printed
// length.
int Mem_PrintStatistics();

// Counters of Mem_Alloc.
uint32_t Mem_LiveBlocks();
size_t Mem_LargeBlockBytes();
// Nominal size of the class that serves `block` (12 .. 152), or 0 for a large block.
uint32_t Mem_SizeClassOf(const void* block);
// The descriptor of size class `index` (0 .. 14), for reports and tests.
const Pool* Mem_SizeClassPool(int index);

// Test hook: the next `count` requests to the C heap fail as if memory had run out.
void Mem_InjectHeapFailures(int count);
