/*
 * Builds events, waits and a stoppable worker thread on standard C++ primitives. Setting,
 * resetting or closing an event changes its flags under one shared lock, and a waiter rechecks its
 * whole set of events after each wake-up. An event closed while somebody waits on it stays
 * allocated until the last waiter has left. The worker uses two such events, one to ask for the
 * stop and one to announce the end.
 */
#include "platform/Sync.h"

#include <condition_variable>
#include <sys/syscall.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "platform/Clock.h"
#include "platform/WinError.h"

struct FlEvent {
    bool manual;
    bool signaled;
    bool closed = false;
    int waiters = 0;
};

namespace {

// All events share one lock and one condition: waits on several events, and the manual
// clock's advances, need nothing finer.
struct EventTable {
    std::mutex lock;
    std::condition_variable changed;
    std::unordered_set<FlEvent*> live;
    int listener = 0;
};

// Taking the lock keeps the wake-up from falling between a waiter's look at the clock and its
// sleep, because the waiter holds the lock from one to the other.
void WakeAll(void* context) {
    EventTable* t = static_cast<EventTable*>(context);
    std::lock_guard<std::mutex> guard(t->lock);
    t->changed.notify_all();
}

EventTable& Events() {
    static EventTable* t = [] {
        auto* table = new EventTable;   // lives to the end: threads may wait during exit
        table->listener = fl::AddClockListener(WakeAll, table);
        return table;
    }();
    return *t;
}

FlEvent* Live(EventTable& t, HANDLE h) {
    FlEvent* e = static_cast<FlEvent*>(h);
    // The pointer is looked up by value before it is read, so a stale handle is not dereferenced.
    // The caller holds the lock.
    return t.live.count(e) && !e->closed ? e : nullptr;
}

// Leaves a wait; frees an event closed meanwhile once its last waiter is gone.
void LeaveWait(EventTable& t, const std::vector<FlEvent*>& events) {
    for (FlEvent* e : events) {
        // A handle listed twice in one wait was counted twice, so its count goes 2, 1, 0 and the
        // event is freed only at its last entry.
        if (--e->waiters == 0 && e->closed) {
            t.live.erase(e);
            delete e;
        }
    }
}

}  // namespace

void InitializeCriticalSection(CRITICAL_SECTION*) {}
void DeleteCriticalSection(CRITICAL_SECTION*) {}
void EnterCriticalSection(CRITICAL_SECTION* cs) { cs->mutex.lock(); }
void LeaveCriticalSection(CRITICAL_SECTION* cs) { cs->mutex.unlock(); }
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) { return cs->mutex.try_lock(); }

HANDLE CreateEvent(void*, BOOL manualReset, BOOL initialState, const char*) {
    EventTable& t = Events();
    FlEvent* e = new FlEvent{manualReset != FALSE, initialState != FALSE};
    std::lock_guard<std::mutex> guard(t.lock);
    t.live.insert(e);
    return e;
}

namespace {

// Runs fn(table, event) under the table's lock; FALSE for a handle that is no live event.
template <typename Fn>
BOOL WithEvent(HANDLE h, Fn fn) {
    EventTable& t = Events();
    std::lock_guard<std::mutex> guard(t.lock);
    FlEvent* e = Live(t, h);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Runs with the lock held, which is not recursive, so fn must not call an event function
    // itself.
    fn(t, e);
    return TRUE;
}

}  // namespace

BOOL SetEvent(HANDLE h) {
    return WithEvent(h, [](EventTable& t, FlEvent* e) {
        e->signaled = true;
        // Wakes every waiter because the condition serves all events; waking just one might pick a
        // thread that waits for another event.
        t.changed.notify_all();
    });
}

BOOL ResetEvent(HANDLE h) {
    return WithEvent(h, [](EventTable&, FlEvent* e) { e->signaled = false; });
}

BOOL CloseHandle(HANDLE h) {
    return WithEvent(h, [](EventTable& t, FlEvent* e) {
        e->closed = true;
        if (e->waiters == 0) {
            t.live.erase(e);
            delete e;
        } else {
            t.changed.notify_all();   // waiters fail with WAIT_FAILED
        }
    });
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs) { return WaitForMultipleObjects(1, &handle, FALSE, timeoutMs); }

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    EventTable& t = Events();
    fl::ITimeSource& clock = fl::Time();
    // Taken before the lock, so time spent getting the lock counts towards the time-out.
    const uint64_t start = clock.NowMs();
    std::unique_lock<std::mutex> lock(t.lock);
    std::vector<FlEvent*> events;
    for (DWORD i = 0; i < count; ++i) {
        FlEvent* e = Live(t, handles[i]);
        if (!e) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        events.push_back(e);
    }
    // Counted only after all handles have passed, so the early return above has nothing to undo.
    for (FlEvent* e : events) ++e->waiters;
    DWORD result = WAIT_TIMEOUT;
    for (;;) {
        bool closed = false;
        for (FlEvent* e : events) closed = closed || e->closed;
        if (closed) {
            SetLastError(ERROR_INVALID_HANDLE);
            result = WAIT_FAILED;
            break;
        }
        if (waitAll) {
            bool all = true;
            for (FlEvent* e : events) all = all && e->signaled;
            // Auto-reset events are cleared only once all are set; a partly satisfied wait
            // consumes nothing.
            if (all) {
                for (FlEvent* e : events)
                    if (!e->manual) e->signaled = false;
                result = WAIT_OBJECT_0;
                break;
            }
        } else {
            // The value count means no hit, and the lowest index wins: with events 1 and 2 of
            // three set, the result is WAIT_OBJECT_0 + 1 and event 2 stays set.
            DWORD hit = count;
            for (DWORD i = 0; i < count && hit == count; ++i)
                if (events[i]->signaled) hit = i;
            if (hit < count) {
                if (!events[hit]->manual) events[hit]->signaled = false;
                result = WAIT_OBJECT_0 + hit;
                break;
            }
        }
        if (timeoutMs == 0) break;
        uint64_t elapsed = clock.NowMs() - start;
        // Leaving here keeps the subtraction below from wrapping; with a time-out of 500 and 200
        // elapsed, the next slice is 300.
        if (timeoutMs != INFINITE && elapsed >= timeoutMs) break;
        if (timeoutMs == INFINITE)
            t.changed.wait(lock);
        else
            clock.WaitSlice(t.changed, lock, timeoutMs - elapsed);
    }
    LeaveWait(t, events);
    return result;
}

CEvent::CEvent(BOOL initiallyOwn, BOOL manualReset) : h_(::CreateEvent(nullptr, manualReset, initiallyOwn, nullptr)) {}

CEvent::~CEvent() { ::CloseHandle(h_); }

DWORD GetCurrentThreadId() { return static_cast<DWORD>(gettid()); }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

// Both events are manual-reset, so polling for a stop does not use up the request and several
// threads can see the end.
CWorkerThread::CWorkerThread()
    : stop_(::CreateEvent(nullptr, TRUE, FALSE, nullptr)), done_(::CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}

CWorkerThread::~CWorkerThread() {
    Stop();
    ::CloseHandle(stop_);
    ::CloseHandle(done_);
}

BOOL CWorkerThread::Start(std::function<void(CWorkerThread&)> body) {
    // A worker whose body has returned still counts as attached until Join. The events are reset
    // before the thread starts, so an earlier stop request does not reach the new body.
    if (thread_.joinable() || !body) return FALSE;
    ::ResetEvent(stop_);
    ::ResetEvent(done_);
    // Reads as 0 until the new thread has stored its own id.
    tid_ = 0;
    thread_ = std::thread([this, body = std::move(body)] {
        tid_ = GetCurrentThreadId();
        body(*this);
        ::SetEvent(done_);
    });
    return TRUE;
}

void CWorkerThread::RequestStop() { ::SetEvent(stop_); }

bool CWorkerThread::StopRequested() const { return WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0; }

void CWorkerThread::Join() {
    if (!thread_.joinable()) return;
    // A thread that joined itself would get a std::system_error.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

// Before the first Start done_ is unset too, so the joinable test is what gives false then.
bool CWorkerThread::IsRunning() const { return thread_.joinable() && WaitForSingleObject(done_, 0) != WAIT_OBJECT_0; }
