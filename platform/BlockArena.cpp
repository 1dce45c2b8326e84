#include "platform/BlockArena.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/Heap.h"

namespace fl {

// A chunk's holds: one per block given back to it still to come, plus kBias while its arena
// lives. The arena counts the blocks it hands out in `handedOut` (its own thread only) and
// settles them with the bias when it ends, so that a block needs no atomic step to be made.
struct BlockArena::Chunk {
    std::atomic<int64_t> holds;
    BlockArena* arena;  // set while the chunk is in use, for reuse in the arena's scope
    Chunk* before;      // the arena's chunk made before this one
    int64_t handedOut;
};

namespace {

constexpr size_t kChunkBytes = size_t(256) << 10;
constexpr int64_t kBias = int64_t(1) << 40;
// Every block is preceded by its chunk (null: the C library).
constexpr size_t kHeader = 8;
constexpr size_t kFirstBlock = 32;  // the chunk's own fields, rounded up
static_assert(kFirstBlock >= sizeof(std::atomic<int64_t>) + 3 * sizeof(void*));

std::atomic<size_t> g_held{0};

thread_local BlockArena* t_current = nullptr;

void*& HeaderOf(void* block) { return *reinterpret_cast<void**>(static_cast<char*>(block) - kHeader); }

size_t ClassOf(size_t bytes) { return (bytes + 7) / 8; }

}  // namespace

void BlockArena::ReleaseChunk(Chunk* chunk, int64_t holds) noexcept {
    if (chunk->holds.fetch_sub(holds, std::memory_order_acq_rel) != holds) return;
    g_held.fetch_sub(kChunkBytes, std::memory_order_relaxed);
    std::free(chunk);
}

BlockArena* BlockArena::Create() { return new BlockArena; }

void BlockArena::Close() noexcept { Drop(); }

BlockArena::Scope::Scope(BlockArena* arena) noexcept : previous_(t_current), arena_(arena) {
    if (arena) arena->holds_.fetch_add(1, std::memory_order_relaxed);
    t_current = arena;
}

BlockArena::Scope::~Scope() {
    t_current = previous_;
    if (arena_) arena_->Drop();
}

bool BlockArena::Active() noexcept { return kEnabled && t_current != nullptr; }

void* BlockArena::Allocate(size_t bytes) {
    if (kEnabled && t_current && bytes <= kLargest) return t_current->Take(bytes);
    void* base = std::malloc(bytes + kHeader);
    if (!base) throw std::bad_alloc();
    void* block = static_cast<char*>(base) + kHeader;
    HeaderOf(block) = nullptr;
    return block;
}

void BlockArena::Free(void* block, size_t bytes) noexcept {
    if (!block) return;
    auto* chunk = static_cast<Chunk*>(HeaderOf(block));
    if (!chunk) {
        std::free(static_cast<char*>(block) - kHeader);
        return;
    }
    // The scope's own block waits for the next one of its size (its hold goes with it); a
    // chunk's arena is only read here while that arena's scope is open on this thread.
    BlockArena* arena = t_current;
    if (arena && chunk->arena == arena) {
        void*& head = arena->freed_[ClassOf(bytes)];
        *static_cast<void**>(block) = head;
        head = block;
        return;
    }
    ReleaseChunk(chunk, 1);
}

void* BlockArena::Take(size_t bytes) {
    size_t cls = ClassOf(bytes);
    if (void* block = freed_[cls]) {
        freed_[cls] = *static_cast<void**>(block);
        return block;
    }
    size_t need = cls * kGrain + kHeader;
    if (static_cast<size_t>(end_ - next_) < need && !NextChunk(need)) throw std::bad_alloc();
    void* block = next_ + kHeader;
    next_ += need;
    HeaderOf(block) = chunks_;
    ++chunks_->handedOut;
    return block;
}

bool BlockArena::NextChunk(size_t) {
    KeepHeapForReuse();  // chunks come back from the heap, not from the system, for the next document
    void* memory = std::malloc(kChunkBytes);
    if (!memory) return false;
    g_held.fetch_add(kChunkBytes, std::memory_order_relaxed);
    auto* chunk = static_cast<Chunk*>(memory);
    new (&chunk->holds) std::atomic<int64_t>(kBias);
    chunk->arena = this;
    chunk->before = chunks_;
    chunk->handedOut = 0;
    chunks_ = chunk;
    next_ = static_cast<char*>(memory) + kFirstBlock;
    end_ = static_cast<char*>(memory) + kChunkBytes;
    return true;
}

void BlockArena::Drop() noexcept {
    if (holds_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // The blocks waiting for reuse go back to their chunks, then the arena's bias.
    for (void* head : freed_) {
        while (head) {
            void* after = *static_cast<void**>(head);
            ReleaseChunk(static_cast<Chunk*>(HeaderOf(head)), 1);
            head = after;
        }
    }
    for (Chunk* chunk = chunks_; chunk;) {
        Chunk* before = chunk->before;
        ReleaseChunk(chunk, kBias - chunk->handedOut);
        chunk = before;
    }
    delete this;
}

size_t BlockArena::HeldBytes() noexcept { return g_held.load(std::memory_order_relaxed); }

}  // namespace fl
