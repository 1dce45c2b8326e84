// The one source of time of the system: the millisecond tick (GetTickCount), the wall
// clock and local time, and Sleep. Tests install a ManualTimeSource and advance it; every
// event wait and window-less timer of the layer reads the installed source.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>

#include "platform/WinTypes.h"

namespace fl {

class ITimeSource {
public:
    virtual ~ITimeSource() = default;
    // Monotonic milliseconds from an arbitrary start.
    virtual uint64_t NowMs() = 0;
    // Seconds since 1970 (UTC) and the milliseconds within the second.
    virtual void WallClock(time_t* seconds, unsigned* millis) = 0;
    virtual void Sleep(DWORD ms) = 0;
    // Blocks on cv (lock held) for at most ms of this source's time, or until notified.
    virtual void WaitSlice(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint64_t ms) = 0;
};

// The installed source; the real clock unless a test installed another.
ITimeSource& Time();
// Installs a source (null: the real clock again) and returns the previous one. The
// caller keeps ownership and must reinstall before destroying it.
ITimeSource* SetTimeSource(ITimeSource* source);

// Time that moves only when told. Sleep advances it by the time asked for.
class ManualTimeSource : public ITimeSource {
public:
    explicit ManualTimeSource(uint64_t startMs = 0, time_t wallStart = 1700000000);

    uint64_t NowMs() override { return now_.load(); }
    void WallClock(time_t* seconds, unsigned* millis) override;
    void Sleep(DWORD ms) override { Advance(ms); }
    void WaitSlice(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint64_t ms) override;

    // Moves both clocks forward and wakes every wait and timer of the layer.
    void Advance(uint64_t ms);
    // The wall clock reads `seconds` now (and moves on with Advance).
    void SetWallClock(time_t seconds) { wallBaseMs_ = int64_t(seconds) * 1000 - int64_t(now_.load()); }

private:
    std::atomic<uint64_t> now_;
    std::atomic<int64_t> wallBaseMs_;   // wall clock in ms = wallBaseMs_ + now_
};

// Called by the clock whenever manual time moved; the layer's waits and timers subscribe.
// Returns an id for RemoveClockListener.
int AddClockListener(void (*listener)(void* context), void* context);
void RemoveClockListener(int id);

// The wall clock of the source as a local time.
bool LocalTimeNow(struct tm* out, unsigned* millis = nullptr);

}  // namespace fl

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// 32-bit milliseconds, wrapping after 49.7 days.
DWORD GetTickCount();
uint64_t GetTickCount64();
void Sleep(DWORD ms);
void GetLocalTime(SYSTEMTIME* st);
void GetSystemTime(SYSTEMTIME* st);
// A real high-resolution counter (not the injectable source): for seeding and measuring.
BOOL QueryPerformanceCounter(int64_t* count);
BOOL QueryPerformanceFrequency(int64_t* frequency);
