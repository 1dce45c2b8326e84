// The C utility layer's per-thread error code.
#pragma once

// Codes of the layer; the C run-time's own numbers 1-10, 13, 14, 16-25 and 27-34 pass
// through unchanged (see Err_FromErrno).
enum : int {
    ERR_NONE = 0,
    ERR_DEADLOCK = 11,
    ERR_NOMEM = 12,
    ERR_LOCK_NOMEM = 35,
    ERR_BADARG = 36,
    ERR_SYSCALL = 38,
};

// Stores the code as the calling thread's error code.
void Err_Set(int code);
// The calling thread's error code.
int Err_Get(void);
