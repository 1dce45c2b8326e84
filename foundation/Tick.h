// The process's millisecond tick: 32 bits, wrapping about every 49.7 days, never going
// back. Tests install their own source so that time advances without sleeping.
#pragma once

#include <cstdint>

typedef uint32_t (*TickSource32)(void);

// Milliseconds from an arbitrary start, from the installed source.
uint32_t Sys_GetTickCount(void);
// Installs a source for Sys_GetTickCount; null restores the monotonic clock.
void Sys_SetTickSource(TickSource32 source);
// The monotonic clock itself, in milliseconds, truncated to 32 bits.
uint32_t Sys_MonotonicTick(void);
