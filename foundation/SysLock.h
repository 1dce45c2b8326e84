// Locks and events of the C utility layer. Every function tests its argument first and
// answers 0 or an error code (ErrorCode.h): 36 bad argument, 38 a platform call failed,
// 35 no memory for a lock. Nothing here throws.
#pragma once

#include <pthread.h>

// A recursive lock: the owning thread may enter it again and it is free once every entry
// has been left.
struct SysLock {
    pthread_mutex_t mutex;
};

// An auto-reset event: created non-signalled, one waiting thread is released per signal,
// and a signal with no waiter stays until the next wait takes it.
struct SysEventObject;
typedef SysEventObject* SysEvent;

int Sys_InitLock(SysLock* lock);
int Sys_DeleteLock(SysLock* lock);
int Sys_Lock(SysLock* lock);
int Sys_Unlock(SysLock* lock);

// The place receives the new event, or null when creation fails.
int Sys_CreateEvent(SysEvent* place);
// Closes the event and clears the place.
int Sys_CloseEvent(SysEvent* place);
int Sys_SetEvent(SysEvent* place);
// Waits without time limit.
int Sys_WaitEvent(SysEvent* place);
