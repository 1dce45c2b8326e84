// A two-mode lock over the layer's locks. Both modes hold the gate until released, so
// shared holds of different threads exclude each other as well; one thread may nest
// shared holds. A thread must not ask for the exclusive hold while it holds a shared
// one: it would wait for ever.
#pragma once

#include <cstdint>

#include "foundation/SysLock.h"

struct RwLock {
    SysLock countLock;   // guards holders
    SysLock gate;        // held by whoever holds the lock in either mode
    uint16_t holders;    // shared holds not yet released
    SysEvent event;      // signalled whenever a shared hold is taken
};

// All answer 0 or an error code: 36 bad argument, 38 a platform call failed, 35 no
// memory for a lock (Init only).
int RwLock_Init(RwLock* lock);
int RwLock_Destroy(RwLock* lock);
int RwLock_LockExclusive(RwLock* lock);
int RwLock_UnlockExclusive(RwLock* lock);
int RwLock_LockShared(RwLock* lock);
int RwLock_UnlockShared(RwLock* lock);
