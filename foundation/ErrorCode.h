// The C utility layer's per-thread error code, its start and stop, and the pointer test
// every function of the layer applies to its arguments.
#pragma once

#include <cstdint>

// Codes of the layer; the C run-time's own numbers 1-10, 13, 14, 16-25 and 27-34 pass
// through unchanged (see Err_FromErrno).
enum : int {
    ERR_NONE = 0,
    ERR_DEADLOCK = 11,
    ERR_NOMEM = 12,
    ERR_BUSY = 16,
    ERR_LOCK_NOMEM = 35,
    ERR_BADARG = 36,
    ERR_SYSCALL = 38,
};

// Stores the code as the calling thread's error code.
void Err_Set(int code);
// The calling thread's error code.
int Err_Get(void);
// The layer's code for a C library error number (by its symbolic name: EDEADLK is 11,
// numbers without a code of their own are 38); also stores it as the thread's code.
int Err_FromErrno(int errnoValue);

// Starts the layer once: the first call clears the calling thread's error code.
// Later calls do nothing. Always 1.
int Util_Init(void);
// Marks the layer stopped when it was started.
void Util_Exit(void);
// True between the first Util_Init and Util_Exit.
bool Util_IsStarted(void);

// A pointer the layer refuses as an argument: null or below 0x10000.
inline bool Util_IsBadPtr(const void* p)
{
    return reinterpret_cast<uintptr_t>(p) < 0x10000u;
}
// The same test for a function pointer.
template <typename R, typename... A>
inline bool Util_IsBadPtr(R (*fn)(A...))
{
    return reinterpret_cast<uintptr_t>(fn) < 0x10000u;
}
