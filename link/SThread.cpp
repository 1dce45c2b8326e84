/*
 * Runs a subclass's Run on one worker thread at a time and ends it by request, through an atomic
 * flag that Run loops poll with KeepRunning. Start resets the shared state and launches
 * ThreadMain, which signals that it has begun, calls Run and records the exit code or the
 * exception's text. A thread whose Run has returned stays attached until Stop or Close joins it,
 * and until then Start returns 0.
 */
#include "link/SThread.h"

#include <cstring>

#include "platform/CFile.h"
#include "platform/Clock.h"

CSThread::CSThread() : m_lastAlive(GetTickCount()), m_keepRunning(true), m_stopTimeout(kDefaultStopTimeout) {
    m_errorText[0] = '\0';
}

CSThread::~CSThread() { Close(); }

int CSThread::Start() {
    if (m_thread) return 0;
    // A value given to SetStopTimeout before Start is overwritten here, so it has to be set
    // afterwards.
    m_stopTimeout = kDefaultStopTimeout;
    m_keepRunning = true;
    m_lastAlive = GetTickCount();
    m_errorText[0] = '\0';
    m_exitCode = 0;
    HANDLE started = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (!started) return 0;
    auto thread = std::make_unique<CWorkerThread>();
    if (!thread->Start([this, started](CWorkerThread&) { ThreadMain(started); })) {
        CloseHandle(started);
        return 0;
    }
    m_thread = std::move(thread);
    WaitForSingleObject(started, kStartWait);
    // A thread that signals after the wait ran out meets a closed handle, which the
    // layer refuses harmlessly.
    CloseHandle(started);
    return 1;
}

void CSThread::ThreadMain(HANDLE started) {
    SetEvent(started);
    int result;
    try {
        result = Run();
    } catch (const CException& e) {
        char text[sizeof m_errorText];
        if (!e.GetErrorMessage(text, sizeof text)) text[0] = '\0';
        std::memcpy(m_errorText, text, sizeof text);
        result = -1;
    }
    m_keepRunning = false;
    m_exitCode = result;
}

int CSThread::SignalStop() {
    if (!m_thread) return 0;
    m_keepRunning = false;
    return 1;
}

int CSThread::Stop(DWORD timeoutMs) {
    if (!m_thread) return 1;
    SignalStop();
    m_thread->RequestStop();
    // Stop(0) waits 5000 ms by default, while Stop(100) is raised to 500 ms. After a time-out the
    // flag stays cleared, so the thread can still end later.
    DWORD wait = timeoutMs ? timeoutMs : m_stopTimeout;
    if (wait < kMinStopWait) wait = kMinStopWait;
    if (WaitForSingleObject(m_thread->GetHandle(), wait) != WAIT_OBJECT_0) return 0;
    m_thread->Join();
    m_thread.reset();
    return 1;
}

void CSThread::Close() {
    if (!m_thread) return;
    SignalStop();
    m_thread->Stop();
    m_thread.reset();
}

bool CSThread::IsRunning() const { return m_thread && m_thread->IsRunning(); }

bool CSThread::KeepRunning() {
    m_lastAlive = GetTickCount();
    return m_keepRunning.load();
}

int CSThread::Run() {
    while (KeepRunning()) Sleep(100);
    return 0x12345678;
}
