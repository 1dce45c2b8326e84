#include "platform/Heap.h"

#include <malloc.h>

namespace fl {

namespace {

constexpr int kMapThreshold = 32 << 20;
constexpr int kKeptTop = 256 << 20;

bool Apply() {
    // Both settings also stop the library's own adjustment of them.
    mallopt(M_MMAP_THRESHOLD, kMapThreshold);
    mallopt(M_TRIM_THRESHOLD, kKeptTop);
    return true;
}

}  // namespace

void KeepHeapForReuse() {
    static const bool applied = Apply();
    (void)applied;
}

}  // namespace fl
