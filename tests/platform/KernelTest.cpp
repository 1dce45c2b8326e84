/*
 * Exercises the Win32-style calls of the platform layer on a POSIX system: tick and wall-clock
 * time, events and waits, critical sections, a worker thread, and user, host, module and
 * environment queries. The time tests share a fixture that swaps in a clock moved by hand, so a
 * timeout there depends on that clock and not on real time. The event tests outside the fixture
 * mostly poll with a zero timeout, which makes their results immediate. Returned lengths are
 * checked closely because the calls differ in whether they count the terminator.
 */
#include "platform/Clock.h"
#include "platform/Process.h"
#include "platform/Sync.h"
#include "platform/WinError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/syscall.h>
#include <unistd.h>

#include "tests/support/TestSupport.h"

namespace {

// Installs a manual clock for the test's lifetime.
class ManualClock : public ::testing::Test {
protected:
    // SetTimeSource hands back the source it replaces; it is kept so TearDown can reinstall it
    // before the clock member is destroyed.
    void SetUp() override { previous_ = fl::SetTimeSource(&clock); }
    void TearDown() override { fl::SetTimeSource(previous_); }
    // Starts 0x100 ms short of the 32-bit wrap, so a small advance crosses it.
    fl::ManualTimeSource clock{0xFFFFFF00u, 1700000000};

private:
    fl::ITimeSource* previous_ = nullptr;
};

TEST_F(ManualClock, TickWrapsAt32BitsAndSleepAdvancesIt) {
    EXPECT_EQ(GetTickCount(), 0xFFFFFF00u);
    DWORD before = GetTickCount();
    // Sleep moves the manual clock: 0xFFFFFF00 + 0x200 is 0x100000100, whose low 32 bits are
    // 0x100. The 64-bit count keeps the carry.
    Sleep(0x200);
    EXPECT_EQ(GetTickCount(), 0x100u);
    EXPECT_EQ(static_cast<DWORD>(GetTickCount() - before), 0x200u);   // differences survive the wrap
    EXPECT_EQ(GetTickCount64(), 0x100000100ull);
}

TEST_F(ManualClock, LocalAndSystemTimeFollowTheSource) {
    // With the zone fixed to UTC, local and system time must agree whatever the machine's setting;
    // tzset makes the C library reread TZ.
    setenv("TZ", "UTC", 1);
    tzset();
    clock.SetWallClock(951825600);   // 2000-02-29 12:00:00 UTC, a Tuesday
    // 61500 ms is 1 min 1.5 s, so the wall clock must read 12:01:01.500.
    clock.Advance(61500);
    SYSTEMTIME st;
    GetLocalTime(&st);
    EXPECT_EQ(st.wYear, 2000);
    EXPECT_EQ(st.wMonth, 2);
    EXPECT_EQ(st.wDay, 29);
    EXPECT_EQ(st.wDayOfWeek, 2);
    EXPECT_EQ(st.wHour, 12);
    EXPECT_EQ(st.wMinute, 1);
    EXPECT_EQ(st.wSecond, 1);
    EXPECT_EQ(st.wMilliseconds, 500);
    GetSystemTime(&st);
    EXPECT_EQ(st.wMinute, 1);
    unsetenv("TZ");
    tzset();
}

TEST_F(ManualClock, EventWaitTimesOutWhenTheClockPassesTheDeadline) {
    HANDLE ev = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    // 12345 stands for "no result yet"; the loop below runs until the waiter overwrites it.
    std::atomic<DWORD> result{12345};
    std::thread waiter([&] { result = WaitForSingleObject(ev, 1000); });
    // However long real time takes, only the manual clock ends the wait.
    clock.Advance(999);
    // The waiter may read its start time before or after the 999 ms step, so its deadline is not
    // known here. Small steps cover both cases: one more is enough if it began first, otherwise
    // 1000 ms must pass from its later start.
    while (result == 12345u) {
        clock.Advance(1);
        std::this_thread::yield();
        if (GetTickCount64() > 0xFFFFFF00ull + 100000) break;
    }
    waiter.join();
    EXPECT_EQ(result.load(), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_GE(GetTickCount64() - 0xFFFFFF00ull, 1000u);
    EXPECT_TRUE(CloseHandle(ev));
}

TEST(Events, AutoResetWakesOneWaitAndManualResetStaysSet) {
    // Both events start signalled. A successful wait consumes the auto-reset one, so its second
    // poll times out, while the manual one stays set until ResetEvent.
    HANDLE autoEv = CreateEvent(nullptr, FALSE, TRUE, nullptr);
    HANDLE manualEv = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(WaitForSingleObject(manualEv, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(manualEv, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    ResetEvent(manualEv);
    EXPECT_EQ(WaitForSingleObject(manualEv, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(autoEv);
    CloseHandle(manualEv);
}

TEST(Events, WaitForSeveralReportsTheLowestSetIndexOrAll) {
    HANDLE h[3];
    for (HANDLE& x : h) x = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    // Set in reverse order to show that the index decides, not the order of signalling. Each wait
    // consumes just the event it reports, so the results run 1, 2, then timeout.
    SetEvent(h[2]);
    SetEvent(h[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), static_cast<DWORD>(WAIT_OBJECT_0 + 1));
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), static_cast<DWORD>(WAIT_OBJECT_0 + 2));
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(h[0]);
    SetEvent(h[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, h, TRUE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(WaitForSingleObject(h[0], 0), static_cast<DWORD>(WAIT_OBJECT_0));   // not consumed by the failed wait-all
    // The check above consumed h[0], so it is set again. h[1] is still set, and the thread
    // supplies h[2] to complete the wait for all.
    SetEvent(h[0]);
    std::thread setter([&] { SetEvent(h[2]); });
    EXPECT_EQ(WaitForMultipleObjects(3, h, TRUE, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    setter.join();
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    for (HANDLE x : h) CloseHandle(x);
}

TEST(Events, BadHandlesFailInsteadOfTouchingMemory) {
    HANDLE ev = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(ev));
    EXPECT_FALSE(SetEvent(ev));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WaitForSingleObject(ev, 0), static_cast<DWORD>(WAIT_FAILED));
    EXPECT_FALSE(CloseHandle(ev));
    // A readable address that was never a handle must be refused as well, not just a closed or
    // null one.
    int notAnEvent = 0;
    EXPECT_EQ(WaitForSingleObject(&notAnEvent, 0), static_cast<DWORD>(WAIT_FAILED));
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), static_cast<DWORD>(WAIT_FAILED));
    HANDLE many[MAXIMUM_WAIT_OBJECTS + 1] = {};
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, many, FALSE, 0), static_cast<DWORD>(WAIT_FAILED));
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    // Starts true, so a false result can only come from the other thread's failed attempt.
    std::atomic<bool> got{true};
    std::thread other([&] { got = TryEnterCriticalSection(&cs); });
    other.join();
    EXPECT_FALSE(got.load());
    // Two enters need two leaves before another thread can get in.
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    // Deliberately a plain long: only the lock keeps increments from being lost, so 4 threads of
    // 10000 must give exactly 40000.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                EnterCriticalSection(&cs);
                ++counter;
                LeaveCriticalSection(&cs);
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(counter, 40000);
    DeleteCriticalSection(&cs);
}

TEST(CWorkerThread, IsAskedToStopAndJoined) {
    std::atomic<bool> ran{false};   // outlives the worker, whose destructor joins
    CWorkerThread worker;
    HANDLE work = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> jobs{0};
    std::atomic<DWORD> tid{0};
    ASSERT_TRUE(worker.Start([&](CWorkerThread& self) {
        tid = GetCurrentThreadId();
        // The stop event comes first because the lowest set index is reported, so a stop request
        // beats pending work. A result other than index 1 ends the loop.
        HANDLE both[2] = {self.StopEvent(), work};
        while (WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) ++jobs;
    }));
    EXPECT_FALSE(worker.Start([](CWorkerThread&) {}));   // one at a time
    // Waiting for the job count to move before stopping matters: if both events were set together,
    // stop would win and the job would never be counted.
    SetEvent(work);
    while (jobs.load() == 0) std::this_thread::yield();
    EXPECT_TRUE(worker.IsRunning());
    worker.Stop();
    EXPECT_FALSE(worker.IsRunning());
    // The thread's handle stays usable after Stop and is signalled once the thread has ended.
    EXPECT_EQ(WaitForSingleObject(worker.GetHandle(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_NE(tid.load(), GetCurrentThreadId());
    EXPECT_EQ(worker.GetThreadId(), tid.load());
    EXPECT_EQ(GetCurrentThreadId(), static_cast<DWORD>(syscall(SYS_gettid)));
    // A stopped worker can run again.
    ASSERT_TRUE(worker.Start([&](CWorkerThread& self) {
        // This run touches only ran and its own stop event, so it may outlast jobs, tid and the
        // closed work handle, which are gone before the worker's destructor joins.
        ran = true;
        while (!self.StopRequested()) WaitForSingleObject(self.StopEvent(), INFINITE);
    }));
    CloseHandle(work);
    // The destructor asks and joins.
}

TEST(ProcessFacts, NamesPathAndEnvironment) {
    char buf[512];
    DWORD size = sizeof buf;
    ASSERT_TRUE(GetUserName(buf, &size));
    EXPECT_EQ(size, std::strlen(buf) + 1);
    EXPECT_EQ(CString(buf), fl::UserName());
    // A buffer that is too small makes the call fail and store the size needed, terminator
    // included.
    DWORD tiny = 1;
    EXPECT_FALSE(GetUserName(buf, &tiny));
    EXPECT_EQ(tiny, size);

    size = sizeof buf;
    ASSERT_TRUE(GetComputerName(buf, &size));
    // Unlike the user name, the computer name's length leaves out the terminator.
    EXPECT_EQ(size, std::strlen(buf));
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    EXPECT_STREQ(buf, host);

    DWORD n = GetModuleFileName(nullptr, buf, sizeof buf);
    ASSERT_GT(n, 0u);
    EXPECT_NE(std::string(buf).find("test_platform_kernel"), std::string::npos);
    // ProgramFolder has no trailing slash, so folder, slash and file name must rebuild the full
    // path.
    EXPECT_EQ(fl::ProgramFolder() + "/" + CString(std::string(buf).substr(std::string(buf).rfind('/') + 1)), CString(buf));
    // Truncation returns the buffer size: 4 here, for 3 characters and the terminator.
    EXPECT_EQ(GetModuleFileName(nullptr, buf, 4), 4u);
    EXPECT_EQ(std::strlen(buf), 3u);

    setenv("FL_TEST_VAR", "value", 1);
    setenv("FL_EMPTY", "", 1);
    unsetenv("FL_MISSING");
    EXPECT_EQ(GetEnvironmentVariable("FL_TEST_VAR", buf, sizeof buf), 5u);
    EXPECT_STREQ(buf, "value");
    // Five bytes cannot hold "value" and its terminator, so the call returns the size needed, 6,
    // instead of the length 5.
    EXPECT_EQ(GetEnvironmentVariable("FL_TEST_VAR", buf, 5), 6u);
    EXPECT_EQ(GetEnvironmentVariable("FL_MISSING", buf, sizeof buf), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
    // Unknown names stay as written, and their closing percent sign may open the next name. In the
    // last case %FL_MISSING is copied, then the second sign starts %FL_TEST_VAR%, which becomes
    // "value".
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"%FL_TEST_VAR%/x", "value/x"},      {"a%FL_EMPTY%b", "ab"},
        {"%FL_MISSING%", "%FL_MISSING%"},    {"100% %FL_TEST_VAR%", "100% value"},
        {"50%", "50%"},                      {"%%", "%%"},
        {"%FL_MISSING%FL_TEST_VAR%", "%FL_MISSINGvalue"},
    };
    for (const Case& c : cases) EXPECT_EQ(fl::ExpandEnvironment(c.in), c.out) << c.in;
    // This count includes the terminator and is the same when the buffer is too small, so callers
    // detect truncation by comparing it with the buffer size.
    EXPECT_EQ(ExpandEnvironmentStrings("%FL_TEST_VAR%", buf, sizeof buf), 6u);
    EXPECT_STREQ(buf, "value");
    EXPECT_EQ(ExpandEnvironmentStrings("%FL_TEST_VAR%", buf, 3), 6u);
}

}  // namespace
