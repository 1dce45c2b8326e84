/*
 * Wraps a recursive pthread mutex and a heap-allocated auto-reset event in functions that turn
 * failures into the layer's error codes. A lock goes through Sys_InitLock before it is entered and
 * through Sys_DeleteLock once nobody holds it. An event's flag, guarded by its own mutex, carries
 * the signal from Sys_SetEvent to Sys_WaitEvent.
 */
#include "foundation/SysLock.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>

#include "foundation/ErrorCode.h"

struct SysEventObject {
    std::mutex mutex;
    std::condition_variable signalled;
    bool isSet = false;
};

int Sys_InitLock(SysLock* lock)
{
    if (Util_IsBadPtr(lock)) return ERR_BADARG;
    pthread_mutexattr_t attr;
    int rc = pthread_mutexattr_init(&attr);
    if (rc == 0) {
        rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        if (rc == 0) rc = pthread_mutex_init(&lock->mutex, &attr);
        // Needed on success and failure alike; a mutex already initialised no longer depends on
        // the attribute object.
        pthread_mutexattr_destroy(&attr);
    }
    if (rc == 0) return ERR_NONE;
    return rc == ENOMEM ? ERR_LOCK_NOMEM : ERR_SYSCALL;
}

int Sys_DeleteLock(SysLock* lock)
{
    if (Util_IsBadPtr(lock)) return ERR_BADARG;
    return pthread_mutex_destroy(&lock->mutex) == 0 ? ERR_NONE : ERR_SYSCALL;
}

int Sys_Lock(SysLock* lock)
{
    if (Util_IsBadPtr(lock)) return ERR_BADARG;
    int rc = pthread_mutex_lock(&lock->mutex);
    if (rc == 0) return ERR_NONE;
    // Entering too many times gives EAGAIN, which becomes ERR_SYSCALL.
    return rc == EINVAL ? ERR_BADARG : ERR_SYSCALL;
}

int Sys_Unlock(SysLock* lock)
{
    if (Util_IsBadPtr(lock)) return ERR_BADARG;
    // Leaving a lock the thread does not hold is a caller's mistake with the lock.
    return pthread_mutex_unlock(&lock->mutex) == 0 ? ERR_NONE : ERR_BADARG;
}

int Sys_CreateEvent(SysEvent* place)
{
    if (Util_IsBadPtr(place)) return ERR_BADARG;
    *place = new (std::nothrow) SysEventObject;
    return *place ? ERR_NONE : ERR_SYSCALL;
}

int Sys_CloseEvent(SysEvent* place)
{
    if (Util_IsBadPtr(place)) return ERR_BADARG;
    if (!*place) return ERR_SYSCALL;
    // No thread may still be waiting, as the mutex and condition variable go with the object.
    delete *place;
    *place = nullptr;
    return ERR_NONE;
}

int Sys_SetEvent(SysEvent* place)
{
    if (Util_IsBadPtr(place)) return ERR_BADARG;
    SysEventObject* event = *place;
    if (!event) return ERR_SYSCALL;
    {
        std::lock_guard<std::mutex> hold(event->mutex);
        // Signals are not counted: two sets before a wait release one waiter.
        event->isSet = true;
    }
    event->signalled.notify_one();
    return ERR_NONE;
}

int Sys_WaitEvent(SysEvent* place)
{
    if (Util_IsBadPtr(place)) return ERR_BADARG;
    SysEventObject* event = *place;
    if (!event) return ERR_SYSCALL;
    std::unique_lock<std::mutex> hold(event->mutex);
    // The flag is tested before sleeping and after each wake-up, so an earlier signal returns at
    // once and a spurious wake-up goes back to waiting.
    event->signalled.wait(hold, [event] { return event->isSet; });
    event->isSet = false;
    return ERR_NONE;
}
