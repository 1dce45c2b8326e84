// Per-thread timer service: a thread registers periodic or one-shot callbacks, and they
// fire only inside that same thread's Timer_Pump, with no lock held. Time is counted in
// ticks read from a tick source installed at start.
#pragma once

#include <cstdint>

#include "foundation/Tick.h"

typedef void (*TimerProc)(void* arg);
typedef uint64_t (*TickSource64)(void);

// Timer_Kill's "any callback" and "any argument".
inline TimerProc const TIMER_ANY_PROC = reinterpret_cast<TimerProc>(static_cast<uintptr_t>(1));
inline void* const TIMER_ANY_ARG = reinterpret_cast<void*>(static_cast<uintptr_t>(1));

// The application's set-up: 100 blocks of 64 timers, milliseconds.
enum : uint32_t {
    TIMER_APP_MAX_BLOCKS = 100,
    TIMER_APP_PER_BLOCK = 64,
    TIMER_APP_TICKS_PER_SECOND = 1000,
};

// Starts the service over a 32-bit tick that wraps (such as Sys_GetTickCount); the
// service widens it to 64 bits. 1 on success, 0 when already started or refused.
int Timer_Init(uint16_t maxBlocks, uint16_t timersPerBlock, uint32_t ticksPerSecond, TickSource32 tick);
// Starts the service over a 64-bit tick source. Ticks per second run from 1 to 1,000,000.
// 1 on success, 0 when already started, on a bad tick source or when a lock or the block
// table cannot be made.
int Timer_InitEx(uint16_t maxBlocks, uint16_t timersPerBlock, uint32_t ticksPerSecond, TickSource64 tick);
// Stops the service and frees its memory; 1 when every lock was destroyed cleanly.
int Timer_Exit(void);

// Registers a timer for the calling thread, due one interval from now. A periodic timer
// of interval 0 gets 1 tick; a one-shot timer of 0 fires at the next pump. An interval of
// exactly 2^29 ticks is waited for; a longer one comes due at once, and a periodic timer
// of that kind then fires once at every pump. 1 on success, 0 when the service is
// stopped, the callback is bad, or no thread record or timer is left.
int Timer_Set(uint32_t seconds, uint32_t microseconds, int oneShot, TimerProc proc, void* arg);
// Removes the calling thread's timers that match (TIMER_ANY_PROC / TIMER_ANY_ARG match
// anything; a null argument matches only null). Any callback with any or null argument
// is refused, so one call cannot drop every timer of the thread.
void Timer_Kill(TimerProc proc, void* arg);
// Fires the calling thread's due timers. 0, or the code of a lock that failed.
int Timer_Pump(void);
