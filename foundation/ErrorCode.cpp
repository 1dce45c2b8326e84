#include "foundation/ErrorCode.h"

#include <atomic>
#include <cerrno>

namespace {

thread_local int t_errorCode = ERR_NONE;
std::atomic<bool> g_started{false};

// The C library errors that keep a code of their own, by name; the layer's numbers are
// those of the run-time it was first written for.
struct ErrnoRow {
    int errnoValue;
    int code;
};
constexpr ErrnoRow kErrnoTable[] = {
    {EPERM, 1},   {ENOENT, 2},  {ESRCH, 3},   {EINTR, 4},   {EIO, 5},     {ENXIO, 6},
    {E2BIG, 7},   {ENOEXEC, 8}, {EBADF, 9},   {ECHILD, 10}, {EDEADLK, 11}, {ENOMEM, 12},
    {EACCES, 13}, {EFAULT, 14}, {EBUSY, 16},  {EEXIST, 17}, {EXDEV, 18},  {ENODEV, 19},
    {ENOTDIR, 20}, {EISDIR, 21}, {EINVAL, 22}, {ENFILE, 23}, {EMFILE, 24}, {ENOTTY, 25},
    {EFBIG, 27},  {ENOSPC, 28}, {ESPIPE, 29}, {EROFS, 30},  {EMLINK, 31}, {EPIPE, 32},
    {EDOM, 33},   {ERANGE, 34},
};

}  // namespace

void Err_Set(int code) { t_errorCode = code; }

int Err_Get(void) { return t_errorCode; }

int Err_FromErrno(int errnoValue)
{
    int code = ERR_SYSCALL;
    for (const ErrnoRow& row : kErrnoTable) {
        if (row.errnoValue == errnoValue) {
            code = row.code;
            break;
        }
    }
    t_errorCode = code;
    return code;
}

int Util_Init(void)
{
    bool expected = false;
    if (g_started.compare_exchange_strong(expected, true)) t_errorCode = ERR_NONE;
    return 1;
}

void Util_Exit(void) { g_started.store(false); }

bool Util_IsStarted(void) { return g_started.load(); }
