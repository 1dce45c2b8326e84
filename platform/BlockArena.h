// Memory of one document laid out in the order it is made. A document's load makes a hundred
// thousand entries and names one after the other; taken from the C library after other work
// (a validation) they lie scattered through the heap that work left, and every later walk
// over them misses the cache far more than in a fresh process. An arena hands out blocks one
// behind the other from chunks that earlier arenas gave back, as a fresh heap does.
//
// Rules:
// - Blocks come from the arena of the thread's open Scope; without one (or under the address
//   sanitizer, which then finds a block used after it was freed) from the C library. Either
//   way a block goes back through Free, on any thread.
// - A chunk lives while its arena or any block in it does: a block may outlive its arena and
//   the document that owned it, and then keeps only its own chunk.
// - A block freed on the thread that has its arena's scope open is reused for the next block
//   of the same size in that arena; a block freed elsewhere only counts down its chunk.
// - An arena ends when its owner has closed it and its scopes are shut. A chunk whose blocks are
//   all gone goes back to the C library, whose heap keeps it for the next document (Heap.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/Sanitizers.h"

namespace fl {

class BlockArena {
public:
    // A new arena, held by its caller until Close.
    static BlockArena* Create();
    // The owner lets go; blocks still in use keep their chunks.
    void Close() noexcept;

    // The thread's blocks come from `arena` while the scope is open (null: from the C
    // library). Scopes nest; one thread at a time opens an arena's scope.
    class Scope {
    public:
        explicit Scope(BlockArena* arena) noexcept;
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        BlockArena* previous_;
        BlockArena* arena_;
    };

    // False under the address sanitizer: every block comes from the C library.
    static constexpr bool Enabled() noexcept { return kEnabled; }
    // Whether the thread's blocks come from an arena now.
    static bool Active() noexcept;
    // A block of `bytes`, aligned to 8, from the thread's arena or the C library. Throws
    // std::bad_alloc when memory runs out.
    static void* Allocate(size_t bytes);
    // Gives back a block of Allocate; `bytes` is the size it was asked with.
    static void Free(void* block, size_t bytes) noexcept;

    // Bytes of the chunks held by arenas or by blocks in use.
    static size_t HeldBytes() noexcept;

private:
    struct Chunk;

#if defined(FL_ADDRESS_SANITIZER)
    static constexpr bool kEnabled = false;
#else
    static constexpr bool kEnabled = true;
#endif
    static constexpr size_t kGrain = 8;
    static constexpr size_t kLargest = 4096;  // larger blocks come from the C library
    static constexpr size_t kClasses = kLargest / kGrain + 1;

    BlockArena() = default;
    ~BlockArena() = default;
    void* Take(size_t bytes);
    bool NextChunk(size_t bytes);
    void Drop() noexcept;
    // Takes `holds` from the chunk; with the last the chunk goes back to the C library.
    static void ReleaseChunk(Chunk* chunk, int64_t holds) noexcept;

    // The owner's hold and each open scope's.
    std::atomic<int> holds_{1};
    char* next_ = nullptr;
    char* end_ = nullptr;
    Chunk* chunks_ = nullptr;     // the newest first
    void* freed_[kClasses] = {};  // blocks freed in a scope, by size; the first word links
};

}  // namespace fl
