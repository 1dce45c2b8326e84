// Kernel objects: critical sections, events and waits, worker threads.
// Waits with a time-out measure it on the installed time source (see Clock.h).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/WinTypes.h"

enum : DWORD {
    INFINITE = 0xFFFFFFFFu,
    WAIT_OBJECT_0 = 0,
    WAIT_ABANDONED = 0x80,
    WAIT_TIMEOUT = 258,
    WAIT_FAILED = 0xFFFFFFFFu,
    MAXIMUM_WAIT_OBJECTS = 64,
};

// Recursive, like the original's.
struct CRITICAL_SECTION {
    std::recursive_mutex mutex;
};
void InitializeCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs);

class CCriticalSection {
public:
    BOOL Lock() {
        cs_.mutex.lock();
        return TRUE;
    }
    BOOL Unlock() {
        cs_.mutex.unlock();
        return TRUE;
    }
    operator CRITICAL_SECTION*() { return &cs_; }

private:
    CRITICAL_SECTION cs_;
};

// Events are handles: created by CreateEvent, released by CloseHandle. A handle that is
// not a live event makes a call fail (ERROR_INVALID_HANDLE) instead of touching memory.
HANDLE CreateEvent(void* securityAttributes, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
BOOL CloseHandle(HANDLE handle);
// WAIT_OBJECT_0 (+ index), WAIT_TIMEOUT or WAIT_FAILED. A satisfied wait resets an
// auto-reset event; with waitAll, every event must be set at the same moment.
DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs);

class CEvent {
public:
    explicit CEvent(BOOL initiallyOwn = FALSE, BOOL manualReset = FALSE);
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;
    BOOL SetEvent() { return ::SetEvent(h_); }
    BOOL ResetEvent() { return ::ResetEvent(h_); }
    BOOL Lock(DWORD timeoutMs = INFINITE) { return ::WaitForSingleObject(h_, timeoutMs) == WAIT_OBJECT_0; }
    operator HANDLE() const { return h_; }

private:
    HANDLE h_;
};

// The calling thread's id as the kernel knows it (gettid).
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// A worker that is asked to stop and joined, never killed. The body polls
// StopRequested() or waits on StopEvent() beside its own events. GetHandle() is set when
// the body has returned, so it can be waited on like a thread handle.
class CWorkerThread {
public:
    CWorkerThread();
    ~CWorkerThread();   // asks the worker to stop and joins it
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // FALSE when a worker is still attached (join it first).
    BOOL Start(std::function<void(CWorkerThread&)> body);
    void RequestStop();
    bool StopRequested() const;
    HANDLE StopEvent() const { return stop_; }
    HANDLE GetHandle() const { return done_; }
    // Waits for the body to return. From the worker itself it only detaches.
    void Join();
    void Stop() {
        RequestStop();
        Join();
    }
    bool IsRunning() const;
    DWORD GetThreadId() const { return tid_; }

private:
    std::thread thread_;
    HANDLE stop_;
    HANDLE done_;
    std::atomic<DWORD> tid_{0};
};
