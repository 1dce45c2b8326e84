// The base of the system's worker threads (the host-name resolver). A worker is asked to
// stop and joined; it is never killed. Waits read the injected clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/Sync.h"

class CSThread {
public:
    enum : DWORD {
        kDefaultStopTimeout = 5000,
        kMinStopWait = 500,
        kStartWait = 5000,
    };

    CSThread();
    // Joins a thread that is still running (after asking it to stop). A subclass whose
    // Run uses the subclass's own members calls Close in its own destructor, so the
    // thread has ended before those members go.
    virtual ~CSThread();
    CSThread(const CSThread&) = delete;
    CSThread& operator=(const CSThread&) = delete;

    // Starts Run on a new thread and waits (up to 5 s) until it has begun. 0 when a
    // thread is still attached or none could be made.
    int Start();
    // Clears the keep-running flag; 0 when there is no thread.
    int SignalStop();
    // Asks the thread to stop and waits for it: timeoutMs (0: the stop time-out), at
    // least 500 ms. 1 when it ended (or there was none); 0 when it is still running, in
    // which case it stays attached and Close or the destructor joins it.
    int Stop(DWORD timeoutMs = 0);
    // Stops the thread and joins it however long that takes.
    void Close();
    bool IsRunning() const;

    // For Run loops: notes that the thread is alive and answers whether to go on.
    bool KeepRunning();

    const char* GetErrorText() const { return m_errorText; }
    DWORD GetLastAlive() const { return m_lastAlive.load(); }
    int GetExitCode() const { return m_exitCode.load(); }
    void SetStopTimeout(DWORD ms) { m_stopTimeout = ms; }

protected:
    // The thread's body; the default one idles until asked to stop.
    virtual int Run();

private:
    void ThreadMain(HANDLE started);

    char m_errorText[128];
    std::unique_ptr<CWorkerThread> m_thread;
    std::atomic<DWORD> m_lastAlive;
    std::atomic<bool> m_keepRunning;
    std::atomic<int> m_exitCode{0};
    DWORD m_stopTimeout;
};
