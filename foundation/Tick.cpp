/*
 * Reads the tick from an installed source, or else from the monotonic clock.
 */
#include "foundation/Tick.h"

#include <atomic>
#include <ctime>

namespace {
std::atomic<TickSource32> g_tickSource{nullptr};
}

uint32_t Sys_MonotonicTick(void)
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // Keeps the low 32 bits: 4294967296 ms comes out as 0, so ticks compare by unsigned
    // difference.
    return static_cast<uint32_t>(ms);
}

uint32_t Sys_GetTickCount(void)
{
    TickSource32 source = g_tickSource.load(std::memory_order_acquire);
    return source ? source() : Sys_MonotonicTick();
}

void Sys_SetTickSource(TickSource32 source) { g_tickSource.store(source, std::memory_order_release); }
