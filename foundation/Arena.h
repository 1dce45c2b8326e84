// Block pool: fixed-size elements carved from chained blocks and freed only all at once.
// Elements are not zeroed.
#pragma once

#include <cstddef>
#include <cstdint>

struct ArenaBlock;

struct ArenaChain {
    ArenaBlock* first;
    ArenaBlock* last;
    uint32_t count;
};

struct ArenaBlock {
    ArenaBlock* next;
    ArenaBlock* prev;
    ArenaChain* owner;
};

struct Arena {
    uint8_t* cursor;       // next free element of the current block
    size_t payloadSize;    // element size x elements per block
    size_t elementSize;    // used as given
    ArenaBlock* current;   // the block being carved
    ArenaChain chain;      // the full blocks
};

// A new pool; 0 elements per block means 4. Null with error 12 when memory runs out.
Arena* Arena_Create(size_t elementSize, uint32_t elementsPerBlock);
// A fresh element; null with error 12 when a new block cannot be had (the pool stays usable).
void* Arena_Alloc(Arena* pool);
// Frees every block and the pool.
void Arena_Destroy(Arena* pool);
