/*
 * Carves heap chunks into equal items and chains the free ones through their own first words.
 * Mem_Alloc takes an item from the pool of the first size class that fits, or a heap block when
 * none does. The word just before the returned block records which it was, and Mem_Free,
 * Mem_Realloc and Mem_SizeClassOf rely on it. Pools and counters are plain globals changed without
 * a lock, so calls must not overlap between threads.
 */
#include "schemaengine/runtime/Memory.h"

#include <cstdlib>
#include <cstring>

#include "foundation/Format.h"
#include "platform/Sanitizers.h"
#include "schemaengine/runtime/EngineMessages.h"

#ifdef FL_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
// Free pool items are poisoned so that the address sanitizer sees a use after release even
// though the memory stays in the pool's chunk.
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr uint32_t kItemAlign = 8;
constexpr uint32_t kLinkSize = sizeof(void*);
// A class item starts with the address of its class; a large block with {size, 0}.
constexpr size_t kClassHeaderSize = sizeof(void*);
constexpr size_t kLargeHeaderSize = 2 * sizeof(size_t);
// The usable size of a class is its nominal size minus the 32-bit layout's header word.
constexpr uint32_t kNominalHeaderSize = 4;

// Must ascend, because FindClass stops at the first fit. Less 4 bytes each, the classes serve
// requests up to 8, 12, 16 and so on to 148 bytes; 149 goes to the heap.
constexpr uint32_t kClassNominalSizes[kMemSizeClassCount] = {12, 16, 20, 24, 28,  36,  44, 52,
                                                             60, 72, 84, 96, 112, 128, 152};

Pool g_classes[kMemSizeClassCount];
bool g_classesReady = false;
uint32_t g_liveBlocks = 0;
size_t g_largeBytes = 0;
int g_injectedHeapFailures = 0;

// Each heap request, a realloc included, uses up one injected failure; an item taken from a free
// list uses none.
bool HeapFailureInjected() {
    if (g_injectedHeapFailures > 0) {
        --g_injectedHeapFailures;
        return true;
    }
    return false;
}

void* HeapAlloc(size_t size) { return HeapFailureInjected() ? nullptr : malloc(size); }

void* HeapRealloc(void* block, size_t size) {
    return HeapFailureInjected() ? nullptr : realloc(block, size);
}

void ReportOutOfMemory() { Engine_Printf("%s", kEngineOutOfMemoryText); }

// A size of 20 gives 24. The minimum of 8 leaves room for the link of a free item.
uint32_t RoundUpItem(uint32_t size) {
    uint32_t item = (size + kItemAlign - 1) & ~(kItemAlign - 1);
    return item < kItemAlign ? kItemAlign : item;
}

uint32_t ItemsPerChunk(uint32_t sizeForCount) {
    // Size 128 gives 16 items. Size 300 gives 6, too few, so 8192 / 300 = 27 are used; 9000 gives
    // 0 both times and is raised to 1.
    uint32_t per = 2048 / sizeForCount;
    if (per < 8) {
        per = 8192 / sizeForCount;
    }
    return per < 1 ? 1 : per;
}

// `countSize` decides the items per chunk; the size classes count with their nominal size.
void SetUpPool(Pool* pool, uint32_t requested, uint32_t itemSize, uint32_t countSize) {
    *pool = Pool{};
    pool->requestedSize = requested;
    pool->itemSize = itemSize;
    pool->itemsPerChunk = ItemsPerChunk(countSize == 0 ? itemSize : countSize);
}

char* ItemAt(void* chunk, const Pool* pool, uint32_t index) {
    return static_cast<char*>(chunk) + kLinkSize + static_cast<size_t>(index) * pool->itemSize;
}

// First size class whose usable size holds `size` bytes, or -1.
int FindClass(size_t size) {
    for (int i = 0; i < kMemSizeClassCount; ++i) {
        if (size <= kClassNominalSizes[i] - kNominalHeaderSize) {
            return i;
        }
    }
    return -1;
}

size_t UsableSize(const Pool* cls) { return cls->requestedSize - kNominalHeaderSize; }

void* ClassBlock(int index) {
    Pool* cls = &g_classes[index];
    // Pool_TakeItem has already read the free-list link in the item's first word, so the class
    // address can overwrite it.
    void* item = Pool_TakeItem(cls);
    if (item == nullptr) {
        return nullptr;
    }
    *static_cast<Pool**>(item) = cls;
    return static_cast<char*>(item) + kClassHeaderSize;
}

void* LargeBlock(size_t size) {
    // Without this test the added header could wrap the sum round to a tiny allocation.
    if (size > SIZE_MAX - kLargeHeaderSize) {
        ReportOutOfMemory();
        return nullptr;
    }
    size_t* header = static_cast<size_t*>(HeapAlloc(size + kLargeHeaderSize));
    if (header == nullptr) {
        ReportOutOfMemory();
        return nullptr;
    }
    header[0] = size;
    header[1] = 0;
    g_largeBytes += size + kLargeHeaderSize;
    return header + 2;
}

// Yields the class address for a class item and null, the zero in header[1], for a large block.
// The block must not be null and must come from Mem_Alloc or Mem_Realloc.
Pool* OwningClass(const void* block) { return static_cast<Pool* const*>(block)[-1]; }

size_t* LargeHeader(void* block) { return static_cast<size_t*>(block) - 2; }

void FreeClassBlock(void* block) {
    Pool* cls = OwningClass(block);
    Pool_Free(cls, static_cast<char*>(block) - kClassHeaderSize);
}

}  // namespace

uint32_t Pool_Init(Pool* pool, uint32_t size) {
    SetUpPool(pool, size, RoundUpItem(size), 0);
    return pool->itemsPerChunk;
}

void* Pool_Alloc(Pool* pool, uint32_t size) {
    if (pool->requestedSize == 0) {
        Pool_Init(pool, size);
    } else if (size > pool->requestedSize) {
        return nullptr;
    }
    return Pool_TakeItem(pool);
}

void* Pool_TakeItem(Pool* pool) {
    if (pool->freeList == nullptr) {
        size_t bytes = kLinkSize + static_cast<size_t>(pool->itemSize) * pool->itemsPerChunk;
        void* chunk = HeapAlloc(bytes);
        if (chunk == nullptr) {
            ReportOutOfMemory();
            return nullptr;
        }
        ++pool->chunkCount;
        *static_cast<void**>(chunk) = pool->chunkList;
        pool->chunkList = chunk;
        // Chains the items in address order. Each link is written before its item is poisoned, and
        // the next item's address is computed without touching that item.
        for (uint32_t i = 0; i < pool->itemsPerChunk; ++i) {
            char* item = ItemAt(chunk, pool, i);
            *reinterpret_cast<void**>(item) =
                i + 1 < pool->itemsPerChunk ? ItemAt(chunk, pool, i + 1) : nullptr;
            POOL_POISON(item, pool->itemSize);
        }
        pool->freeList = ItemAt(chunk, pool, 0);
    }
    void* item = pool->freeList;
    // The link lies inside the poisoned item, so unpoisoning must come before the read.
    POOL_UNPOISON(item, pool->itemSize);
    pool->freeList = *static_cast<void**>(item);
    ++pool->liveItems;
    return item;
}

void Pool_Free(Pool* pool, void* item) {
    *static_cast<void**>(item) = pool->freeList;
    // The freed item goes to the front and is the next one handed out.
    pool->freeList = item;
    --pool->liveItems;
    POOL_POISON(item, pool->itemSize);
}

void Pool_Release(Pool* pool) {
    void* chunk = pool->chunkList;
    while (chunk != nullptr) {
        // The link lies in the chunk itself, so it must be read before the chunk is freed.
        void* previous = *static_cast<void**>(chunk);
        POOL_UNPOISON(chunk, kLinkSize + static_cast<size_t>(pool->itemSize) * pool->itemsPerChunk);
        free(chunk);
        chunk = previous;
    }
    *pool = Pool{};
}

uint32_t Pool_MemoryUse(const Pool* pool) {
    return (pool->itemsPerChunk * pool->itemSize + kLinkSize) * pool->chunkCount;
}

void Mem_InitSizeClasses() {
    if (g_classesReady) {
        return;
    }
    for (int i = 0; i < kMemSizeClassCount; ++i) {
        uint32_t nominal = kClassNominalSizes[i];
        // Class 12 needs 8 usable bytes plus the header, so 16-byte items on 64-bit, but its chunk
        // holds 2048 / 12 = 170 of them, counted by the nominal size.
        SetUpPool(&g_classes[i], nominal,
                  RoundUpItem(nominal - kNominalHeaderSize + kClassHeaderSize), nominal);
    }
    g_liveBlocks = 0;
    g_largeBytes = 0;
    g_classesReady = true;
}

void* Mem_Alloc(size_t size) {
    Mem_InitSizeClasses();
    int index = FindClass(size);
    void* block = index >= 0 ? ClassBlock(index) : LargeBlock(size);
    if (block != nullptr) {
        ++g_liveBlocks;
    }
    return block;
}

uint32_t Mem_Free(void* block) {
    if (block == nullptr) {
        return g_liveBlocks;
    }
    if (OwningClass(block) != nullptr) {
        FreeClassBlock(block);
    } else {
        size_t* header = LargeHeader(block);
        g_largeBytes -= header[0] + kLargeHeaderSize;
        free(header);
    }
    return --g_liveBlocks;
}

void* Mem_Realloc(void* block, size_t size) {
    if (block == nullptr) {
        return Mem_Alloc(size);
    }
    Pool* cls = OwningClass(block);
    if (cls == nullptr) {
        size_t* header = LargeHeader(block);
        size_t oldSize = header[0];
        if (size > SIZE_MAX - kLargeHeaderSize) {
            ReportOutOfMemory();
            return nullptr;
        }
        // A large block stays large, even when it shrinks to a size that a class could serve.
        size_t* grown = static_cast<size_t*>(HeapRealloc(header, size + kLargeHeaderSize));
        if (grown == nullptr) {
            ReportOutOfMemory();
            return nullptr;
        }
        g_largeBytes = g_largeBytes - oldSize + size;
        grown[0] = size;
        return grown + 2;
    }
    int index = FindClass(size);
    // A 10-byte block lies in class 16 with 12 usable bytes, so growing it to 12 needs no move.
    // Shrinking it to 8 does move it, into class 12.
    if (index >= 0 && &g_classes[index] == cls) {
        return block;
    }
    // Bypasses Mem_Alloc because one block replaces another and g_liveBlocks must not change. The
    // old block is freed only after the copy, so a failure here leaves it intact.
    void* moved = index >= 0 ? ClassBlock(index) : LargeBlock(size);
    if (moved == nullptr) {
        return nullptr;
    }
    // The size once asked for is not stored, so the whole usable size counts as content: going
    // from class 12 to 100 bytes copies 8, from class 152 to 10 bytes copies 10.
    size_t keep = UsableSize(cls);
    memcpy(moved, block, keep < size ? keep : size);
    FreeClassBlock(block);
    return moved;
}

uint32_t Mem_ReleaseAll() {
    uint32_t live = 0;
    for (Pool& cls : g_classes) {
        // Read before Pool_Release, which zeroes the pool's counters.
        live += cls.liveItems;
        Pool_Release(&cls);
    }
    g_classesReady = false;
    g_liveBlocks = 0;
    g_largeBytes = 0;
    return live;
}

int Mem_PrintStatistics() {
    const char* lineFormat = "%-7s %-7s %-7s %-12s %-10s %-10s %-10s\r\n";
    Engine_Printf(lineFormat, "SZ", "USED", "MEMUSED", "WASTED", "ACTSZ", "ACTMEMUSE", "UTIL");
    Engine_Printf(lineFormat, "--", "----", "-------", "------", "-----", "---------", "----");
    unsigned long total = 0;
    unsigned long items = 0;
    for (const Pool& cls : g_classes) {
        // The share is rounded down, so 3 live items of 170 show 1%. It is multiplied in 64 bits
        // to keep the product from overflowing.
        uint32_t capacity = cls.chunkCount * cls.itemsPerChunk;
        // A class without a chunk shows 0% rather than dividing by zero.
        int util = capacity == 0 ? 0 : static_cast<int>(uint64_t{cls.liveItems} * 100 / capacity);
        Engine_Printf("%-7lu %-7lu %-7lu %-12s %-10lu %-10lu %-10s\r\n",
                      static_cast<unsigned long>(cls.requestedSize),
                      static_cast<unsigned long>(cls.liveItems),
                      static_cast<unsigned long>(cls.liveItems) * cls.requestedSize, "N/A",
                      static_cast<unsigned long>(cls.itemSize),
                      static_cast<unsigned long>(Pool_MemoryUse(&cls)),
                      Str_FormatTemp("%d%%", util));
        total += Pool_MemoryUse(&cls);
        items += cls.liveItems;
    }
    if (g_classesReady) {
        // Large blocks have no row in the table and enter the total here, headers included.
        total += g_largeBytes;
    } else {
        total = 0;
    }
    Engine_Printf("\r\n");
    Engine_Printf("Total memory usage: %lu\r\n", total);
    return Engine_Printf("Total number of chunk items: %lu\r\n", items);
}

uint32_t Mem_LiveBlocks() { return g_liveBlocks; }

size_t Mem_LargeBlockBytes() { return g_largeBytes; }

uint32_t Mem_SizeClassOf(const void* block) {
    const Pool* cls = OwningClass(block);
    return cls == nullptr ? 0 : cls->requestedSize;
}

const Pool* Mem_SizeClassPool(int index) {
    return index >= 0 && index < kMemSizeClassCount ? &g_classes[index] : nullptr;
}

// Replaces whatever count was left; 0 ends the injection.
void Mem_InjectHeapFailures(int count) { g_injectedHeapFailures = count; }
