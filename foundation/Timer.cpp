#include "foundation/Timer.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "foundation/ErrorCode.h"
#include "foundation/RwLock.h"

namespace {

constexpr int kThreadRecords = 128;
constexpr int kBuckets = 128;
constexpr uint64_t kDueWindow = uint64_t{1} << 29;
constexpr uint64_t kCatchUpIntervals = 4;
constexpr uint64_t kIdleSeconds = 3;

// Intrusive doubly linked lists: every element names the header of the list it is in.
template <typename T>
struct List {
    T* first = nullptr;
    T* last = nullptr;
    uint32_t count = 0;
};

template <typename T>
void List_Unlink(T* e)
{
    List<T>* list = e->owner;
    if (!list) return;
    (e->prev ? e->prev->next : list->first) = e->next;
    (e->next ? e->next->prev : list->last) = e->prev;
    --list->count;
    e->next = e->prev = nullptr;
    e->owner = nullptr;
}

// Links e in front of `before`, or at the tail when `before` is null.
template <typename T>
void List_InsertBefore(List<T>& list, T* before, T* e)
{
    e->owner = &list;
    e->next = before;
    e->prev = before ? before->prev : list.last;
    (e->prev ? e->prev->next : list.first) = e;
    (before ? before->prev : list.last) = e;
    ++list.count;
}

template <typename T>
void List_Append(List<T>& list, T* e)
{
    List_InsertBefore<T>(list, nullptr, e);
}

template <typename T>
void List_MoveAll(List<T>& from, List<T>& to)
{
    while (T* e = from.first) {
        List_Unlink(e);
        List_Append(to, e);
    }
}

struct TimerEntry {
    uint64_t due;
    uint64_t interval;
    TimerProc proc;
    void* arg;
    int oneShot;
    uint64_t rearmedIn;        // pump serial of a re-arm that left it due at once
    TimerEntry* next;
    TimerEntry* prev;
    List<TimerEntry>* owner;
};

struct ThreadRecord {
    List<TimerEntry> spent;    // fired once or killed, back to the pool at the next pump
    List<TimerEntry> pending;  // armed, by due time
    TimerEntry* firing;        // the entry whose callback runs now
    uint32_t threadId;
    uint64_t lastPump;         // guarded by the reap lock
    bool pumping;              // a pump of the owner is under way: never reaped then
    uint64_t pumpSerial;
    ThreadRecord* next;
    ThreadRecord* prev;
    List<ThreadRecord>* owner;
};

struct Service {
    std::atomic<bool> started{false};
    TickSource64 tick = nullptr;
    uint64_t ticksPerSecond = 0;
    uint16_t timersPerBlock = 0;
    uint16_t maxBlocks = 0;
    uint16_t blocks = 0;
    TimerEntry** blockTable = nullptr;
    List<TimerEntry> freeTimers;
    ThreadRecord records[kThreadRecords];
    List<ThreadRecord> freeRecords;
    List<ThreadRecord> buckets[kBuckets];
    RwLock serviceLock;
    SysLock poolLock;
    SysLock reapLock;
    uint64_t nextReap = 0;
};

Service g_svc;
std::mutex g_lifecycle;  // one start or stop at a time

// The 32-bit source behind Timer_Init, widened by counting its wrap-arounds.
struct Widening {
    std::mutex mutex;
    TickSource32 tick32 = nullptr;
    uint32_t last = 0;
    uint64_t wraps = 0;
};
Widening g_widen;

uint64_t WidenedTick(void)
{
    std::lock_guard<std::mutex> hold(g_widen.mutex);
    const uint32_t value = g_widen.tick32();
    if (value < g_widen.last) ++g_widen.wraps;
    g_widen.last = value;
    return (g_widen.wraps << 32) | value;
}

uint32_t CurrentThreadId(void)
{
    thread_local const uint32_t id = static_cast<uint32_t>(gettid());
    return id;
}

unsigned BucketOf(uint32_t id)
{
    return ((id >> 24) ^ (id >> 16) ^ (id >> 8) ^ id) & 0x7F;
}

// Not due while the due time lies 1 to 2^29 ticks ahead; anything else is due.
bool IsDue(uint64_t due, uint64_t now)
{
    return now - due < uint64_t{0} - kDueWindow;
}

ThreadRecord* FindRecord(uint32_t id)
{
    for (ThreadRecord* r = g_svc.buckets[BucketOf(id)].first; r; r = r->next) {
        if (r->threadId == id) return r;
    }
    return nullptr;
}

// Takes the pool lock, which nests inside Timer_Set's hold of it.
bool GrowPool(void)
{
    if (g_svc.timersPerBlock == 0 || g_svc.blocks >= g_svc.maxBlocks) return false;
    if (Sys_Lock(&g_svc.poolLock) != ERR_NONE) return false;
    auto* block = static_cast<TimerEntry*>(calloc(g_svc.timersPerBlock, sizeof(TimerEntry)));
    if (block) {
        g_svc.blockTable[g_svc.blocks++] = block;
        for (uint16_t i = 0; i < g_svc.timersPerBlock; ++i) List_Append(g_svc.freeTimers, &block[i]);
    }
    Sys_Unlock(&g_svc.poolLock);
    return block != nullptr;
}

void InsertByDue(ThreadRecord* rec, TimerEntry* e)
{
    TimerEntry* at = rec->pending.first;
    while (at && at->due < e->due) at = at->next;
    List_InsertBefore(rec->pending, at, e);
}

// Returns every entry of the list to the pool.
void ReleaseEntries(List<TimerEntry>& list)
{
    if (!list.first) return;
    Sys_Lock(&g_svc.poolLock);
    List_MoveAll(list, g_svc.freeTimers);
    Sys_Unlock(&g_svc.poolLock);
}

// Frees the records of threads that have not pumped for more than three seconds, with
// their timers. Caller holds the service lock exclusively and the reap lock.
void ReapIdle(uint64_t now)
{
    const uint64_t idle = kIdleSeconds * g_svc.ticksPerSecond;
    for (List<ThreadRecord>& bucket : g_svc.buckets) {
        ThreadRecord* r = bucket.first;
        while (r) {
            ThreadRecord* next = r->next;
            const uint64_t since = now - r->lastPump;
            // A record handed out after `now` was read counts as fresh.
            if (!r->pumping && since > idle && since < (uint64_t{1} << 63)) {
                List_Unlink(r);
                ReleaseEntries(r->pending);
                ReleaseEntries(r->spent);
                List_Append(g_svc.freeRecords, r);
            }
            r = next;
        }
    }
}

int Start(uint16_t maxBlocks, uint16_t timersPerBlock, uint32_t ticksPerSecond, TickSource64 tick,
          TickSource32 tick32)
{
    if (g_svc.started.load(std::memory_order_acquire) || Util_IsBadPtr(tick)) return 0;
    if (ticksPerSecond == 0 || ticksPerSecond > 1000000) return 0;
    auto** table = static_cast<TimerEntry**>(calloc(maxBlocks ? maxBlocks : 1, sizeof(TimerEntry*)));
    if (!table) return 0;
    if (tick32) {
        std::lock_guard<std::mutex> hold(g_widen.mutex);
        g_widen.tick32 = tick32;
        g_widen.last = 0;
        g_widen.wraps = 0;
    }
    g_svc.blockTable = table;
    g_svc.tick = tick;
    g_svc.timersPerBlock = timersPerBlock;
    g_svc.maxBlocks = maxBlocks;
    g_svc.ticksPerSecond = ticksPerSecond;
    g_svc.blocks = 0;
    g_svc.freeTimers = {};
    for (List<ThreadRecord>& bucket : g_svc.buckets) bucket = {};
    g_svc.freeRecords = {};
    for (ThreadRecord& r : g_svc.records) {
        r = ThreadRecord{};
        List_Append(g_svc.freeRecords, &r);
    }
    if (RwLock_Init(&g_svc.serviceLock) != ERR_NONE) {
        free(table);
        return 0;
    }
    if (Sys_InitLock(&g_svc.poolLock) != ERR_NONE) {
        RwLock_Destroy(&g_svc.serviceLock);
        free(table);
        return 0;
    }
    if (Sys_InitLock(&g_svc.reapLock) != ERR_NONE) {
        Sys_DeleteLock(&g_svc.poolLock);
        RwLock_Destroy(&g_svc.serviceLock);
        free(table);
        return 0;
    }
    GrowPool();
    g_svc.nextReap = tick() + g_svc.ticksPerSecond;
    g_svc.started.store(true, std::memory_order_release);
    return 1;
}

// The next entry to fire, or null. By due time the list holds the entries already due,
// then those not due yet, then those beyond the due window, which are due at once: the
// walk takes the first from the front and, past the ones not due, from the back. Entries
// re-armed in this pump are passed over, not stopped at, so that each fires at most once a
// pump and none hides the others. Looked for afresh after every callback, which may have
// changed the list.
TimerEntry* NextDue(ThreadRecord* rec, uint64_t now, uint64_t serial)
{
    for (TimerEntry* e = rec->pending.first; e; e = e->next) {
        if (e->rearmedIn == serial) continue;
        if (IsDue(e->due, now)) return e;
        break;
    }
    for (TimerEntry* e = rec->pending.last; e; e = e->prev) {
        if (e->rearmedIn == serial) continue;
        return IsDue(e->due, now) ? e : nullptr;
    }
    return nullptr;
}

bool Matches(const TimerEntry* e, TimerProc proc, void* arg, bool anyProc, bool anyArg)
{
    return (anyProc || e->proc == proc) && (anyArg || e->arg == arg);
}

}  // namespace

int Timer_Init(uint16_t maxBlocks, uint16_t timersPerBlock, uint32_t ticksPerSecond, TickSource32 tick)
{
    if (Util_IsBadPtr(tick)) return 0;
    std::lock_guard<std::mutex> hold(g_lifecycle);
    return Start(maxBlocks, timersPerBlock, ticksPerSecond, WidenedTick, tick);
}

int Timer_InitEx(uint16_t maxBlocks, uint16_t timersPerBlock, uint32_t ticksPerSecond, TickSource64 tick)
{
    std::lock_guard<std::mutex> hold(g_lifecycle);
    return Start(maxBlocks, timersPerBlock, ticksPerSecond, tick, nullptr);
}

int Timer_Exit(void)
{
    std::lock_guard<std::mutex> hold(g_lifecycle);
    if (!g_svc.started.exchange(false)) return 0;
    for (uint16_t i = 0; i < g_svc.blocks; ++i) free(g_svc.blockTable[i]);
    free(g_svc.blockTable);
    g_svc.blockTable = nullptr;
    g_svc.blocks = 0;
    g_svc.freeTimers = {};
    bool clean = RwLock_Destroy(&g_svc.serviceLock) == ERR_NONE;
    clean = Sys_DeleteLock(&g_svc.poolLock) == ERR_NONE && clean;
    clean = Sys_DeleteLock(&g_svc.reapLock) == ERR_NONE && clean;
    return clean ? 1 : 0;
}

int Timer_Set(uint32_t seconds, uint32_t microseconds, int oneShot, TimerProc proc, void* arg)
{
    if (!g_svc.started.load(std::memory_order_acquire) || Util_IsBadPtr(proc)) return 0;
    const uint32_t id = CurrentThreadId();
    if (RwLock_LockShared(&g_svc.serviceLock) != ERR_NONE) return 0;
    ThreadRecord* rec = FindRecord(id);
    if (!rec) {
        // Buckets change only under the exclusive hold, and no thread may ask for it
        // while holding a shared one.
        RwLock_UnlockShared(&g_svc.serviceLock);
        if (RwLock_LockExclusive(&g_svc.serviceLock) != ERR_NONE) return 0;
        rec = g_svc.freeRecords.first;
        if (!rec) {
            RwLock_UnlockExclusive(&g_svc.serviceLock);
            return 0;
        }
        List_Unlink(rec);
        rec->spent = {};
        rec->pending = {};
        rec->firing = nullptr;
        rec->pumping = false;
        rec->threadId = id;
        // A record keeps the last pump time of its previous owner; the reaper would free
        // it before the new owner's first pump.
        Sys_Lock(&g_svc.reapLock);
        rec->lastPump = g_svc.tick();
        Sys_Unlock(&g_svc.reapLock);
        List_Append(g_svc.buckets[BucketOf(id)], rec);
        RwLock_UnlockExclusive(&g_svc.serviceLock);
        if (RwLock_LockShared(&g_svc.serviceLock) != ERR_NONE) return 0;
        rec = FindRecord(id);
        if (!rec) {
            RwLock_UnlockShared(&g_svc.serviceLock);
            return 0;
        }
    }

    TimerEntry* e = rec->spent.first;
    if (e) {
        List_Unlink(e);
    } else {
        if (Sys_Lock(&g_svc.poolLock) != ERR_NONE) {
            RwLock_UnlockShared(&g_svc.serviceLock);
            return 0;
        }
        if (!g_svc.freeTimers.first) GrowPool();
        e = g_svc.freeTimers.first;
        if (e) List_Unlink(e);
        Sys_Unlock(&g_svc.poolLock);
        if (!e) {
            RwLock_UnlockShared(&g_svc.serviceLock);
            return 0;
        }
    }

    const uint64_t tps = g_svc.ticksPerSecond;
    e->proc = proc;
    e->arg = arg;
    e->oneShot = oneShot;
    e->rearmedIn = 0;
    e->interval = uint64_t{seconds} * tps + microseconds / (1000000u / tps);
    if (e->interval == 0 && !oneShot) e->interval = 1;
    e->due = g_svc.tick() + e->interval;
    InsertByDue(rec, e);
    RwLock_UnlockShared(&g_svc.serviceLock);
    return 1;
}

void Timer_Kill(TimerProc proc, void* arg)
{
    if (!g_svc.started.load(std::memory_order_acquire)) return;
    // Compared by value: the named constants may not be set yet during static start-up.
    const bool anyProc = reinterpret_cast<uintptr_t>(proc) == 1;
    const bool anyArg = reinterpret_cast<uintptr_t>(arg) == 1;
    if (anyProc && (anyArg || arg == nullptr)) return;
    if (RwLock_LockShared(&g_svc.serviceLock) != ERR_NONE) return;
    if (ThreadRecord* rec = FindRecord(CurrentThreadId())) {
        TimerEntry* e = rec->pending.first;
        while (e) {
            TimerEntry* next = e->next;
            if (Matches(e, proc, arg, anyProc, anyArg)) {
                List_Unlink(e);
                List_Append(rec->spent, e);
            }
            e = next;
        }
        // Killed during its own callback: the pump must neither re-arm it nor free it twice.
        if (rec->firing && Matches(rec->firing, proc, arg, anyProc, anyArg)) {
            List_Append(rec->spent, rec->firing);
            rec->firing = nullptr;
        }
    }
    RwLock_UnlockShared(&g_svc.serviceLock);
}

int Timer_Pump(void)
{
    if (!g_svc.started.load(std::memory_order_acquire)) return 0;
    const uint64_t now = g_svc.tick();
    int rc = RwLock_LockShared(&g_svc.serviceLock);
    if (rc != ERR_NONE) return rc;
    ThreadRecord* rec = FindRecord(CurrentThreadId());
    if (!rec) return RwLock_UnlockShared(&g_svc.serviceLock);

    rec->pumping = true;
    const uint64_t serial = ++rec->pumpSerial;
    for (;;) {
        TimerEntry* e = NextDue(rec, now, serial);
        if (!e) break;
        List_Unlink(e);
        rec->firing = e;
        if ((rc = RwLock_UnlockShared(&g_svc.serviceLock)) != ERR_NONE) return rc;
        e->proc(e->arg);
        if ((rc = RwLock_LockShared(&g_svc.serviceLock)) != ERR_NONE) return rc;
        if (rec->firing != e) continue;
        if (e->oneShot) {
            List_Append(rec->spent, e);
        } else {
            // A timer late by more than four intervals fires once and starts afresh;
            // one less late catches up one call per missed interval.
            if (now - e->due > kCatchUpIntervals * e->interval) {
                e->due = now + e->interval;
                // An interval beyond the due window is due again at once: once per pump,
                // or the pump would never end.
                if (IsDue(e->due, now)) e->rearmedIn = serial;
            } else {
                e->due += e->interval;
            }
            InsertByDue(rec, e);
        }
    }
    rec->firing = nullptr;
    rec->pumping = false;
    ReleaseEntries(rec->spent);

    Sys_Lock(&g_svc.reapLock);
    rec->lastPump = now;
    const bool reap = IsDue(g_svc.nextReap, now);
    if (reap) g_svc.nextReap = g_svc.tick() + g_svc.ticksPerSecond;
    Sys_Unlock(&g_svc.reapLock);
    rc = RwLock_UnlockShared(&g_svc.serviceLock);
    if (rc != ERR_NONE || !reap) return rc;

    // Reaping changes the buckets and the free record list: exclusive hold, taken after
    // the shared one is gone.
    if ((rc = RwLock_LockExclusive(&g_svc.serviceLock)) != ERR_NONE) return rc;
    Sys_Lock(&g_svc.reapLock);
    ReapIdle(now);
    Sys_Unlock(&g_svc.reapLock);
    return RwLock_UnlockExclusive(&g_svc.serviceLock);
}
