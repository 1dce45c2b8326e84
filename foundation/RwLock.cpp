/*
 * Builds both lock modes on one gate, which a holder keeps from its lock call to the matching
 * unlock. The count of shared holds has its own lock, held just long enough to read or change it.
 * Where both locks are taken together, the gate comes first.
 */
#include "foundation/RwLock.h"

#include "foundation/ErrorCode.h"

int RwLock_Init(RwLock* lock)
{
    if (Util_IsBadPtr(lock)) return ERR_BADARG;
    int rc = Sys_InitLock(&lock->gate);
    if (rc != ERR_NONE) return rc;
    rc = Sys_InitLock(&lock->countLock);
    // Undone in reverse order, so that a failed Init leaves the caller nothing to destroy.
    if (rc != ERR_NONE) {
        Sys_DeleteLock(&lock->gate);
        return rc;
    }
    rc = Sys_CreateEvent(&lock->event);
    if (rc != ERR_NONE) {
        Sys_DeleteLock(&lock->countLock);
        Sys_DeleteLock(&lock->gate);
        return rc;
    }
    lock->holders = 0;
    return ERR_NONE;
}

int RwLock_Destroy(RwLock* lock)
{
    if (Util_IsBadPtr(lock)) return ERR_BADARG;
    if (Sys_DeleteLock(&lock->gate) != ERR_NONE) return ERR_SYSCALL;
    if (Sys_DeleteLock(&lock->countLock) != ERR_NONE) return ERR_SYSCALL;
    if (Sys_CloseEvent(&lock->event) != ERR_NONE) return ERR_SYSCALL;
    return ERR_NONE;
}

int RwLock_LockExclusive(RwLock* lock)
{
    if (Util_IsBadPtr(lock)) return ERR_BADARG;
    if (Sys_Lock(&lock->gate) != ERR_NONE) return ERR_SYSCALL;
    for (;;) {
        if (Sys_Lock(&lock->countLock) != ERR_NONE) {
            Sys_Unlock(&lock->gate);
            return ERR_SYSCALL;
        }
        const bool free = lock->holders == 0;
        // The answer outlives countLock: another thread needs the gate to raise the count, and
        // this thread has it.
        Sys_Unlock(&lock->countLock);
        if (free) return ERR_NONE;
        if (Sys_WaitEvent(&lock->event) != ERR_NONE) {
            Sys_Unlock(&lock->gate);
            return ERR_SYSCALL;
        }
    }
}

int RwLock_UnlockExclusive(RwLock* lock)
{
    if (Util_IsBadPtr(lock)) return ERR_BADARG;
    return Sys_Unlock(&lock->gate) == ERR_NONE ? ERR_NONE : ERR_SYSCALL;
}

int RwLock_LockShared(RwLock* lock)
{
    if (Util_IsBadPtr(lock)) return ERR_BADARG;
    if (Sys_Lock(&lock->gate) != ERR_NONE) return ERR_SYSCALL;
    if (Sys_Lock(&lock->countLock) != ERR_NONE) {
        // Without this the gate would stay taken although the caller was told it holds nothing.
        Sys_Unlock(&lock->gate);
        return ERR_SYSCALL;
    }
    // Each nested hold adds one here and takes the gate once more, so two LockShared calls need
    // two UnlockShared calls.
    ++lock->holders;
    Sys_Unlock(&lock->countLock);
    Sys_SetEvent(&lock->event);
    return ERR_NONE;
}

int RwLock_UnlockShared(RwLock* lock)
{
    if (Util_IsBadPtr(lock)) return ERR_BADARG;
    if (Sys_Lock(&lock->countLock) != ERR_NONE) return ERR_SYSCALL;
    if (lock->holders == 0) {
        // A release without a hold would wrap the count and lock out every exclusive hold.
        Sys_Unlock(&lock->countLock);
        return ERR_SYSCALL;
    }
    // Lowered before the gate is released, so that the next thread through the gate does not find
    // this hold still counted.
    --lock->holders;
    Sys_Unlock(&lock->countLock);
    return Sys_Unlock(&lock->gate) == ERR_NONE ? ERR_NONE : ERR_SYSCALL;
}
