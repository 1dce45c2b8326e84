/*
 * Answers time queries through a replaceable source. Tick counts, sleeping and calendar time go
 * through the one that g_source points to, which is the real clock until SetTimeSource installs
 * another. A manual source stands still until Advance moves it and calls the registered listeners,
 * so that threads blocked in WaitSlice can be woken.
 */
#include "platform/Clock.h"

#include <chrono>
#include <map>
#include <vector>
#include <thread>

namespace fl {

namespace {

class RealTimeSource : public ITimeSource {
public:
    uint64_t NowMs() override {
        // The steady clock doesn't jump when the system's time is set, so differences between two
        // readings stay meaningful.
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    }
    void WallClock(time_t* seconds, unsigned* millis) override {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        *seconds = ts.tv_sec;
        *millis = static_cast<unsigned>(ts.tv_nsec / 1000000);
    }
    void Sleep(DWORD ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    void WaitSlice(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint64_t ms) override {
        // Ends on a notification, on timeout or spuriously, so the caller has to check its
        // condition again afterwards.
        cv.wait_for(lock, std::chrono::milliseconds(ms));
    }
};

RealTimeSource g_real;
std::atomic<ITimeSource*> g_source{&g_real};

struct Listeners {
    std::mutex lock;
    std::map<int, std::pair<void (*)(void*), void*>> items;
    int nextId = 1;
};

Listeners& TheListeners() {
    // Built on first use, so static initializers elsewhere can register listeners before this
    // file's own globals are set up.
    static Listeners l;
    return l;
}

}  // namespace

ITimeSource& Time() { return *g_source.load(); }

// Null brings back the real clock. The previous source is returned so that the caller can restore
// it; only the pointer is kept, so a source must outlive its use.
ITimeSource* SetTimeSource(ITimeSource* source) { return g_source.exchange(source ? source : &g_real); }

ManualTimeSource::ManualTimeSource(uint64_t startMs, time_t wallStart)
    : now_(startMs), wallBaseMs_(int64_t(wallStart) * 1000 - int64_t(startMs)) {}

void ManualTimeSource::WallClock(time_t* seconds, unsigned* millis) {
    // The base is the wall time minus the tick at the start, so both clocks move together. Start
    // 500 and wall 1000 s give base 999500; after Advance(250) the sum is 1000250, or 1000 s and
    // 250 ms.
    int64_t wall = wallBaseMs_.load() + int64_t(now_.load());
    *seconds = static_cast<time_t>(wall / 1000);
    *millis = static_cast<unsigned>(wall % 1000);
}

void ManualTimeSource::WaitSlice(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint64_t) {
    // Only a signal or Advance() (which notifies) can end the wait.
    cv.wait(lock);
}

void ManualTimeSource::Advance(uint64_t ms) {
    // Time moves before the listeners run, so they already see the new value.
    now_ += ms;
    std::vector<std::pair<void (*)(void*), void*>> calls;
    {
        Listeners& l = TheListeners();
        std::lock_guard<std::mutex> guard(l.lock);
        // The calls are copied out and made after the lock is released, since a listener that adds
        // or removes listeners would otherwise deadlock. They run in order of registration.
        for (auto& item : l.items) calls.push_back(item.second);
    }
    for (auto& call : calls) call.first(call.second);
}

int AddClockListener(void (*listener)(void* context), void* context) {
    Listeners& l = TheListeners();
    std::lock_guard<std::mutex> guard(l.lock);
    int id = l.nextId++;
    l.items[id] = {listener, context};
    return id;
}

void RemoveClockListener(int id) {
    Listeners& l = TheListeners();
    std::lock_guard<std::mutex> guard(l.lock);
    l.items.erase(id);
}

bool LocalTimeNow(struct tm* out, unsigned* millis) {
    time_t seconds;
    unsigned ms;
    Time().WallClock(&seconds, &ms);
    if (millis) *millis = ms;
    return localtime_r(&seconds, out) != nullptr;
}

}  // namespace fl

namespace {

void ToSystemTime(const struct tm& t, unsigned ms, SYSTEMTIME* st) {
    // struct tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. Weekdays
    // start with Sunday as 0 in both.
    st->wYear = static_cast<WORD>(t.tm_year + 1900);
    st->wMonth = static_cast<WORD>(t.tm_mon + 1);
    st->wDayOfWeek = static_cast<WORD>(t.tm_wday);
    st->wDay = static_cast<WORD>(t.tm_mday);
    st->wHour = static_cast<WORD>(t.tm_hour);
    st->wMinute = static_cast<WORD>(t.tm_min);
    st->wSecond = static_cast<WORD>(t.tm_sec);
    st->wMilliseconds = static_cast<WORD>(ms);
}

}  // namespace

// Keeps the low 32 bits, so the value wraps to 0 after about 49.7 days; unsigned differences
// remain right across one wrap.
DWORD GetTickCount() { return static_cast<DWORD>(fl::Time().NowMs()); }

uint64_t GetTickCount64() { return fl::Time().NowMs(); }

void Sleep(DWORD ms) { fl::Time().Sleep(ms); }

void GetLocalTime(SYSTEMTIME* st) {
    if (!st) return;
    struct tm t = {};
    unsigned ms = 0;
    fl::LocalTimeNow(&t, &ms);
    ToSystemTime(t, ms, st);
}

void GetSystemTime(SYSTEMTIME* st) {
    if (!st) return;
    time_t seconds;
    unsigned ms;
    fl::Time().WallClock(&seconds, &ms);
    struct tm t = {};
    gmtime_r(&seconds, &t);
    ToSystemTime(t, ms, st);
}

// Reads the system's monotonic clock directly, so it runs on even while a manual source is
// installed. The count is in nanoseconds, matching the frequency reported below.
BOOL QueryPerformanceCounter(int64_t* count) {
    if (!count) return FALSE;
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    *count = static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    return TRUE;
}

BOOL QueryPerformanceFrequency(int64_t* frequency) {
    if (!frequency) return FALSE;
    *frequency = 1000000000;
    return TRUE;
}
