/*
 * Hands out fixed-size elements by moving a cursor through the current block's payload, so malloc
 * runs once per block rather than once per element. A used-up block moves to the pool's chain
 * before a new one takes its place, so the current block is never on the chain and destruction
 * frees the two separately.
 */
#include "foundation/Arena.h"

#include <cstdlib>

#include "foundation/ErrorCode.h"

namespace {

// The payload starts on the strictest alignment, so elements of a struct's size are
// aligned like the struct.
constexpr size_t kHeaderSize = (sizeof(ArenaBlock) + alignof(max_align_t) - 1) / alignof(max_align_t) * alignof(max_align_t);

uint8_t* PayloadOf(ArenaBlock* block) { return reinterpret_cast<uint8_t*>(block) + kHeaderSize; }

}  // namespace

Arena* Arena_Create(size_t elementSize, uint32_t elementsPerBlock)
{
    if (elementsPerBlock == 0) elementsPerBlock = 4;
    // Dividing tests header plus payload for overflow without forming a product that could wrap;
    // element size 0 skips the test, as it would divide by zero.
    if (elementSize != 0 && elementsPerBlock > (SIZE_MAX - kHeaderSize) / elementSize) {
        Err_Set(ERR_NOMEM);
        return nullptr;
    }
    auto* pool = static_cast<Arena*>(calloc(1, sizeof(Arena)));
    if (!pool) {
        Err_Set(ERR_NOMEM);
        return nullptr;
    }
    pool->elementSize = elementSize;
    pool->payloadSize = elementSize * elementsPerBlock;
    return pool;
}

void* Arena_Alloc(Arena* pool)
{
    if (Util_IsBadPtr(pool)) {
        Err_Set(ERR_BADARG);
        return nullptr;
    }
    // With 8-byte elements and 4 per block the payload is 32 bytes, so the fifth call finds the
    // cursor at the end and retires the block. Both pointers are cleared before the malloc below:
    // if that fails, the full block is already chained and the next call simply tries again.
    if (pool->current && pool->cursor >= PayloadOf(pool->current) + pool->payloadSize) {
        ArenaBlock* full = pool->current;
        full->next = nullptr;
        full->prev = pool->chain.last;
        full->owner = &pool->chain;
        (pool->chain.last ? pool->chain.last->next : pool->chain.first) = full;
        pool->chain.last = full;
        ++pool->chain.count;
        pool->current = nullptr;
        pool->cursor = nullptr;
    }
    if (!pool->current) {
        auto* block = static_cast<ArenaBlock*>(malloc(kHeaderSize + pool->payloadSize));
        if (!block) {
            Err_Set(ERR_NOMEM);
            return nullptr;
        }
        *block = ArenaBlock{};
        pool->current = block;
        pool->cursor = PayloadOf(block);
    }
    void* element = pool->cursor;
    pool->cursor += pool->elementSize;
    return element;
}

void Arena_Destroy(Arena* pool)
{
    if (Util_IsBadPtr(pool)) return;
    free(pool->current);
    ArenaBlock* block = pool->chain.first;
    while (block) {
        ArenaBlock* next = block->next;
        free(block);
        block = next;
    }
    free(pool);
}
