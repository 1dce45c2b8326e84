// The per-thread timer service, driven by an injected clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/Timer.h"

namespace {

// Moved by the tests and read by the service through FakeTick; atomic because some tests use it
// from several threads at once.
std::atomic<uint64_t> g_now{0};
uint64_t FakeTick() { return g_now.load(); }

std::atomic<uint32_t> g_now32{0};
uint32_t FakeTick32() { return g_now32.load(); }

// What fired, in order, with the time it fired at.
struct Fired {
    std::vector<uintptr_t> args;
    std::vector<uint64_t> times;
};
// One record for each thread: callbacks run inside Timer_Pump on the calling thread, so this shows
// whose pump fired a timer and needs no lock.
thread_local Fired t_fired;

void Record(void* arg)
{
    t_fired.args.push_back(reinterpret_cast<uintptr_t>(arg));
    t_fired.times.push_back(g_now.load());
}

void* Arg(uintptr_t v) { return reinterpret_cast<void*>(v); }

// Starts the service at tick 1000 with the TIMER_APP sizes and stops it after the test. Tests that
// need another clock or pool use plain TEST and start it themselves, since a second start is
// refused while one runs.
class TimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_now = 1000;
        // This thread's record outlives a test, so it is emptied here.
        t_fired = {};
        ASSERT_EQ(1, Timer_InitEx(TIMER_APP_MAX_BLOCKS, TIMER_APP_PER_BLOCK, TIMER_APP_TICKS_PER_SECOND, FakeTick));
    }
    void TearDown() override { EXPECT_EQ(1, Timer_Exit()); }

    // Pumps at the given time and answers how many callbacks ran.
    size_t PumpAt(uint64_t now)
    {
        g_now = now;
        const size_t before = t_fired.args.size();
        // The pump returns 0 whether or not something fired, so the number of calls is taken from
        // the growth of the record.
        EXPECT_EQ(0, Timer_Pump());
        return t_fired.args.size() - before;
    }
};

TEST_F(TimerTest, QuarterSecondPeriodicFiresEvery250Ticks)
{
    // The third argument is 0 for a repeating timer and 1 for a single shot. 250000 microseconds
    // are 250 ticks, so this is first due at 1250.
    ASSERT_EQ(1, Timer_Set(0, 250000, 0, Record, Arg(7)));
    EXPECT_EQ(0u, PumpAt(1249));
    EXPECT_EQ(1u, PumpAt(1250));
    EXPECT_EQ(0u, PumpAt(1499));
    EXPECT_EQ(1u, PumpAt(1500));
    // Ten ticks late for 1750; the next due time is counted from 1750, not from 1760.
    EXPECT_EQ(1u, PumpAt(1760));
    EXPECT_EQ(1u, PumpAt(2000));  // stays on its 250-tick grid
    EXPECT_EQ(std::vector<uintptr_t>(4, 7), t_fired.args);
}

TEST_F(TimerTest, IntervalIsSecondsAndMicrosecondsInWholeTicks)
{
    struct Case {
        uint32_t seconds, micro;
        uint64_t interval;
    };
    // Parts of a tick are dropped: 1999 microseconds give 1 tick and 999 give 0.
    const Case cases[] = {{0, 250000, 250}, {0, 999, 0}, {0, 1999, 1}, {2, 500000, 2500}, {60, 0, 60000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds * 1000000ull + c.micro);
        const uint64_t start = g_now;
        ASSERT_EQ(1, Timer_Set(c.seconds, c.micro, 1, Record, Arg(1)));
        if (c.interval > 0) {
            EXPECT_EQ(0u, PumpAt(start + c.interval - 1));
        }
        EXPECT_EQ(1u, PumpAt(start + c.interval));
    }
}

TEST_F(TimerTest, ZeroIntervalPeriodicIsOneTick)
{
    // Zero is raised to one tick for a repeating timer; a single shot with zero is due at once.
    ASSERT_EQ(1, Timer_Set(0, 0, 0, Record, Arg(1)));  // due at 1001
    EXPECT_EQ(0u, PumpAt(1000));
    EXPECT_EQ(1u, PumpAt(1011));  // ten ticks late: once, then due at 1012
    EXPECT_EQ(0u, PumpAt(1011));
    EXPECT_EQ(1u, PumpAt(1012));
    EXPECT_EQ(4u, PumpAt(1016));  // due 1013, three ticks late: catches up
}

TEST_F(TimerTest, ZeroOneShotFiresAtTheNextPumpOnly)
{
    ASSERT_EQ(1, Timer_Set(0, 0, 1, Record, Arg(1)));
    EXPECT_EQ(1u, PumpAt(1000));
    EXPECT_EQ(0u, PumpAt(1000));
    EXPECT_EQ(0u, PumpAt(5000));
}

TEST_F(TimerTest, EqualDueTimesFireLastRegisteredFirst)
{
    ASSERT_EQ(1, Timer_Set(0, 10000, 1, Record, Arg(1)));
    ASSERT_EQ(1, Timer_Set(0, 5000, 1, Record, Arg(2)));
    ASSERT_EQ(1, Timer_Set(0, 10000, 1, Record, Arg(3)));
    ASSERT_EQ(1, Timer_Set(0, 10000, 1, Record, Arg(4)));
    EXPECT_EQ(4u, PumpAt(1010));
    // A new timer goes ahead of those with the same due time, hence 4, 3, 1 after the earlier 2.
    EXPECT_EQ((std::vector<uintptr_t>{2, 4, 3, 1}), t_fired.args);
}

TEST_F(TimerTest, LateByFourIntervalsCatchesUpAndLaterStartsAfresh)
{
    ASSERT_EQ(1, Timer_Set(0, 10000, 0, Record, Arg(1)));  // due 1010
    // 40 ticks late is exactly four intervals, still caught up in one pump: due times 1010, 1020,
    // 1030, 1040 and 1050 make five calls.
    EXPECT_EQ(5u, PumpAt(1050));
    EXPECT_EQ(0u, PumpAt(1059));
    EXPECT_EQ(1u, PumpAt(1060));

    Timer_Kill(Record, Arg(1));
    g_now = 2000;
    ASSERT_EQ(1, Timer_Set(0, 10000, 0, Record, Arg(2)));  // due 2010
    // 41 ticks late is more than four intervals: one call, and the next due time is 2051 + 10, not
    // the old 2060.
    EXPECT_EQ(1u, PumpAt(2051));
    EXPECT_EQ(0u, PumpAt(2060));
    EXPECT_EQ(1u, PumpAt(2061));
}

TEST_F(TimerTest, IntervalBeyondTheDueWindowFiresAtOnceButOncePerPump)
{
    const uint64_t window = uint64_t{1} << 29;  // 536,870,912 ticks
    // Exactly the window ahead is still waited for; one tick more is due at once.
    ASSERT_EQ(1, Timer_Set(536870, 912000, 1, Record, Arg(1)));
    EXPECT_EQ(0u, PumpAt(1000));
    EXPECT_EQ(0u, PumpAt(1000 + window - 1));
    EXPECT_EQ(1u, PumpAt(1000 + window));
    ASSERT_EQ(1, Timer_Set(536870, 913000, 1, Record, Arg(2)));
    EXPECT_EQ(1u, PumpAt(g_now));
    EXPECT_EQ((std::vector<uintptr_t>{1, 2}), t_fired.args);

    // 600,000,000 ticks lie beyond the window, also after re-arming, so the timer is due at both
    // pumps but runs once in each.
    ASSERT_EQ(1, Timer_Set(600000, 0, 0, Record, Arg(3)));
    EXPECT_EQ(1u, PumpAt(g_now));
    EXPECT_EQ(1u, PumpAt(g_now + 1));
}

TEST_F(TimerTest, TimersBeyondTheDueWindowEachFireAtEveryPump)
{
    // Re-armed far timers sort among each other; none may hide the others.
    for (uintptr_t count : {2, 3}) {
        SCOPED_TRACE(count);
        t_fired = {};
        for (uintptr_t i = 1; i <= count; ++i)
            ASSERT_EQ(1, Timer_Set(600000 + static_cast<uint32_t>(i), 0, 0, Record, Arg(i)));
        for (int pump = 0; pump < 4; ++pump) {
            const size_t before = t_fired.args.size();
            EXPECT_EQ(count, PumpAt(g_now + 1)) << "pump " << pump;
            std::vector<uintptr_t> fired(t_fired.args.begin() + static_cast<long>(before), t_fired.args.end());
            std::sort(fired.begin(), fired.end());
            std::vector<uintptr_t> all;
            for (uintptr_t i = 1; i <= count; ++i)
                all.push_back(i);
            EXPECT_EQ(all, fired) << "pump " << pump;
        }
        Timer_Kill(Record, TIMER_ANY_ARG);
    }
    // A nearer timer that is not due yet sorts before them and hides none.
    ASSERT_EQ(1, Timer_Set(10, 0, 0, Record, Arg(7)));
    ASSERT_EQ(1, Timer_Set(600000, 0, 0, Record, Arg(8)));
    ASSERT_EQ(1, Timer_Set(600001, 0, 1, Record, Arg(9)));
    t_fired = {};
    EXPECT_EQ(2u, PumpAt(g_now + 1));
    EXPECT_EQ(1u, PumpAt(g_now + 1));
    EXPECT_EQ(2u, PumpAt(g_now + 10000));
    // The single shot 9 fires once and 8 at each pump; 7 joins when its 10,000 ticks have passed.
    EXPECT_EQ((std::vector<uintptr_t>{9, 8, 8, 7, 8}), t_fired.args);
}

TEST(TimerWrap, ThirtyTwoBitTickWrapsForwardNotBack)
{
    // 256 ticks before the wrap, so an interval of 300 is due at 300 - 256 = 44.
    g_now32 = 0xFFFFFF00u;
    t_fired = {};
    ASSERT_EQ(1, Timer_Init(1, 8, 1000, FakeTick32));
    ASSERT_EQ(1, Timer_Set(0, 300000, 0, Record, Arg(1)));  // due 44 ticks past the wrap
    auto pumpAt = [](uint32_t t) {
        g_now32 = t;
        const size_t before = t_fired.args.size();
        EXPECT_EQ(0, Timer_Pump());
        return t_fired.args.size() - before;
    };
    EXPECT_EQ(0u, pumpAt(0xFFFFFFFFu));
    // 0 is a smaller number than the starting tick but a later time; comparing the raw values
    // would go wrong here.
    EXPECT_EQ(0u, pumpAt(0));
    EXPECT_EQ(0u, pumpAt(43));
    EXPECT_EQ(1u, pumpAt(44));
    EXPECT_EQ(0u, pumpAt(343));
    EXPECT_EQ(1u, pumpAt(344));
    EXPECT_EQ(1, Timer_Exit());
}

TEST_F(TimerTest, PoolOf6400TimersRefusesTheNextUntilOneIsFreed)
{
    // One single shot and 6399 repeating timers fill the pool; the single shot alone is due at
    // 1000, so one entry comes free.
    ASSERT_EQ(1, Timer_Set(0, 0, 1, Record, Arg(0)));
    for (int i = 1; i < 6400; ++i) ASSERT_EQ(1, Timer_Set(10, 0, 0, Record, Arg(1))) << i;
    EXPECT_EQ(0, Timer_Set(10, 0, 0, Record, Arg(2)));
    EXPECT_EQ(1u, PumpAt(1000));  // the one-shot fires and goes back to the pool
    EXPECT_EQ(1, Timer_Set(10, 0, 0, Record, Arg(2)));
    EXPECT_EQ(0, Timer_Set(10, 0, 0, Record, Arg(2)));
    // A killed timer's entry is taken again by its own thread.
    Timer_Kill(Record, Arg(2));
    EXPECT_EQ(1, Timer_Set(10, 0, 0, Record, Arg(3)));
}

// Tells KillOther which timer to remove, as its own argument names itself.
void* g_otherTimerArg;
void KillSelf(void* arg)
{
    Record(arg);
    Timer_Kill(KillSelf, arg);
}
void KillOther(void* arg)
{
    Record(arg);
    Timer_Kill(Record, g_otherTimerArg);
}
// Removes its timer and adds a new one from inside the callback, so the set of timers changes
// while the pump is working on it.
void ReArmFromCallback(void* arg)
{
    Record(arg);
    Timer_Kill(ReArmFromCallback, arg);
    EXPECT_EQ(1, Timer_Set(0, 1000, 1, Record, Arg(99)));
}

TEST_F(TimerTest, CallbackThatKillsItsOwnTimerIsNotCalledAgain)
{
    ASSERT_EQ(1, Timer_Set(0, 0, 0, KillSelf, Arg(1)));
    EXPECT_EQ(1u, PumpAt(1005));  // late enough to catch up, yet killed after one call
    EXPECT_EQ(0u, PumpAt(2000));
}

TEST_F(TimerTest, CallbackThatKillsAnotherPendingTimerStopsItInTheSamePump)
{
    g_otherTimerArg = Arg(2);
    // Due at 1005, after KillOther at 1001; at 1010 both are due, so the kill has to reach a timer
    // the running pump would otherwise still call.
    ASSERT_EQ(1, Timer_Set(0, 5000, 1, Record, Arg(2)));
    ASSERT_EQ(1, Timer_Set(0, 1000, 1, KillOther, Arg(1)));
    EXPECT_EQ(1u, PumpAt(1010));
    EXPECT_EQ(std::vector<uintptr_t>{1}, t_fired.args);
}

TEST_F(TimerTest, CallbackMayKillItselfAndRegisterAnotherTimer)
{
    ASSERT_EQ(1, Timer_Set(0, 1000, 0, ReArmFromCallback, Arg(1)));
    EXPECT_EQ(1u, PumpAt(1001));
    EXPECT_EQ(1u, PumpAt(1002));
    EXPECT_EQ((std::vector<uintptr_t>{1, 99}), t_fired.args);
    EXPECT_EQ(0u, PumpAt(1100));
}

void Other(void* arg) { Record(arg); }

TEST_F(TimerTest, KillMatchesByCallbackAndArgumentWithWildcards)
{
    struct Case {
        const char* name;
        TimerProc proc;
        void* arg;
        std::vector<uintptr_t> survivors;  // fired afterwards, in registration order reversed
    };
    // Timers: Record(11), Record(12), Record(null), Other(1), registered in that order.
    const Case cases[] = {
        {"any/any is refused", TIMER_ANY_PROC, TIMER_ANY_ARG, {100, 0, 12, 11}},
        {"any/null is refused", TIMER_ANY_PROC, nullptr, {100, 0, 12, 11}},
        {"any/11", TIMER_ANY_PROC, Arg(11), {100, 0, 12}},
        {"Record/any", Record, TIMER_ANY_ARG, {100}},
        {"Record/null", Record, nullptr, {100, 12, 11}},
        {"Record/12", Record, Arg(12), {100, 0, 11}},
        {"unknown callback", KillSelf, Arg(11), {100, 0, 12, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t_fired = {};
        const uint64_t start = g_now;
        ASSERT_EQ(1, Timer_Set(0, 1000, 1, Record, Arg(11)));
        ASSERT_EQ(1, Timer_Set(0, 1000, 1, Record, Arg(12)));
        ASSERT_EQ(1, Timer_Set(0, 1000, 1, Record, nullptr));
        ASSERT_EQ(1, Timer_Set(0, 1000, 1, Other, Arg(100)));
        // Refused wildcard pairs leave all four timers; a null argument matches null alone and is
        // not a wildcard.
        Timer_Kill(c.proc, c.arg);
        // Fires the surviving single shots, so the next row starts with none left over.
        PumpAt(start + 1);
        EXPECT_EQ(c.survivors, t_fired.args);
    }
}

TEST_F(TimerTest, TimersFireOnlyInTheirOwnThreadsPump)
{
    std::mutex m;
    std::condition_variable cv;
    // 1 means the other thread has set its timer and tried the kill, 2 that the main thread has
    // pumped; this makes both timers pending during the main pump.
    int step = 0;
    auto waitFor = [&](int s) {
        std::unique_lock<std::mutex> hold(m);
        cv.wait(hold, [&] { return step >= s; });
    };
    auto go = [&](int s) {
        {
            std::lock_guard<std::mutex> hold(m);
            step = s;
        }
        cv.notify_all();
    };
    ASSERT_EQ(1, Timer_Set(0, 1000, 1, Record, Arg(6)));
    std::thread other([&] {
        EXPECT_EQ(1, Timer_Set(0, 1000, 1, Record, Arg(5)));
        Timer_Kill(Record, Arg(6));  // the main thread's timer: out of reach
        go(1);
        waitFor(2);
        EXPECT_EQ(0, Timer_Pump());
        EXPECT_EQ(std::vector<uintptr_t>{5}, t_fired.args);
    });
    waitFor(1);
    EXPECT_EQ(1u, PumpAt(1001));
    EXPECT_EQ(std::vector<uintptr_t>{6}, t_fired.args);
    go(2);
    other.join();
}

// A new thread's record starts at the current time, so a reap between its first
// registration and its first pump leaves it alone.
TEST_F(TimerTest, NewThreadIsNotReapedBeforeItsFirstPump)
{
    ASSERT_EQ(1, Timer_Set(100, 0, 1, Record, Arg(1)));  // gives the main thread a record
    // Puts the new thread's first use at 50000. A record that started at 0 would look 50 seconds
    // idle to the main pump below and be reaped with its timer.
    g_now = 50000;
    std::atomic<int> step{0};
    std::thread other([&] {
        EXPECT_EQ(1, Timer_Set(0, 5000, 1, Record, Arg(2)));
        step = 1;
        while (step.load() != 2) std::this_thread::yield();
        g_now = 50005;
        EXPECT_EQ(0, Timer_Pump());
        EXPECT_EQ(std::vector<uintptr_t>{2}, t_fired.args);
    });
    while (step.load() != 1) std::this_thread::yield();
    EXPECT_EQ(0u, PumpAt(50000));  // reaps records idle for more than three seconds
    step = 2;
    other.join();
}

TEST(TimerReap, ReapedThreadGivesItsTimersBackToThePool)
{
    g_now = 0;
    // One block of 4 entries, which the thread below uses up and leaves behind when it ends.
    ASSERT_EQ(1, Timer_InitEx(1, 4, 1000, FakeTick));
    std::thread([] {
        for (int i = 0; i < 4; ++i) EXPECT_EQ(1, Timer_Set(10, 0, 0, Record, Arg(1)));
    }).join();
    EXPECT_EQ(0, Timer_Set(10, 0, 0, Record, Arg(2)));  // pool exhausted; the thread has a record now
    g_now = 3001;
    EXPECT_EQ(0, Timer_Pump());  // the other thread has been idle for more than three seconds
    for (int i = 0; i < 4; ++i) EXPECT_EQ(1, Timer_Set(10, 0, 0, Record, Arg(2))) << i;
    EXPECT_EQ(1, Timer_Exit());
}

TEST(TimerReap, IdleForExactlyThreeSecondsIsKept)
{
    g_now = 0;
    ASSERT_EQ(1, Timer_InitEx(1, 2, 1000, FakeTick));
    std::thread([] { EXPECT_EQ(1, Timer_Set(10, 0, 0, Record, Arg(1))); }).join();
    ASSERT_EQ(1, Timer_Set(10, 0, 0, Record, Arg(2)));
    g_now = 3000;
    EXPECT_EQ(0, Timer_Pump());
    // Still refused: at 3000 ticks the ended thread keeps its record, so its entry is not given
    // back.
    EXPECT_EQ(0, Timer_Set(10, 0, 0, Record, Arg(2)));
    EXPECT_EQ(1, Timer_Exit());
}

TEST(TimerThreads, The129thThreadGetsNoRecord)
{
    g_now = 0;
    // 640 entries are enough for 129 timers, so a refusal must come from the limit on thread
    // records.
    ASSERT_EQ(1, Timer_InitEx(10, 64, 1000, FakeTick));
    // All alive at once, so no thread identifier is reused.
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::atomic<int> ok{0}, refused{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 129; ++i) {
        threads.emplace_back([&] {
            (Timer_Set(1, 0, 1, Record, Arg(1)) ? ok : refused)++;
            std::unique_lock<std::mutex> hold(m);
            cv.wait(hold, [&] { return done; });
        });
    }
    while (ok.load() + refused.load() < 129) std::this_thread::yield();
    {
        std::lock_guard<std::mutex> hold(m);
        done = true;
    }
    cv.notify_all();
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(128, ok.load());
    EXPECT_EQ(1, refused.load());
    EXPECT_EQ(1, Timer_Exit());
}

TEST(TimerLifecycle, StartStopAndArgumentChecks)
{
    t_fired = {};
    EXPECT_EQ(0, Timer_Set(0, 0, 1, Record, nullptr));  // not started
    Timer_Kill(Record, nullptr);
    EXPECT_EQ(0, Timer_Pump());
    EXPECT_EQ(0, Timer_Exit());

    EXPECT_EQ(0, Timer_InitEx(1, 1, 1000, nullptr));
    EXPECT_EQ(0, Timer_Init(1, 1, 1000, nullptr));
    EXPECT_EQ(0, Timer_InitEx(1, 1, 0, FakeTick));
    // The accepted tick rates run from above 0 to 1000000: one more is refused, and the next call
    // succeeds.
    EXPECT_EQ(0, Timer_InitEx(1, 1, 1000001, FakeTick));
    ASSERT_EQ(1, Timer_InitEx(1, 1, 1000000, FakeTick));
    EXPECT_EQ(0, Timer_InitEx(1, 1, 1000, FakeTick));  // already started
    // This made-up callback address is refused at registration; the pool has one entry, and the
    // next call shows it was not used up.
    EXPECT_EQ(0, Timer_Set(0, 0, 1, reinterpret_cast<TimerProc>(uintptr_t{0x1234}), nullptr));
    ASSERT_EQ(1, Timer_Set(0, 0, 1, Record, nullptr));
    // Stopping with a timer pending drops it; the empty record at the end shows it never ran.
    EXPECT_EQ(1, Timer_Exit());
    EXPECT_EQ(0, Timer_Set(0, 0, 1, Record, nullptr));
    EXPECT_EQ(0, Timer_Pump());
    EXPECT_TRUE(t_fired.args.empty());
}

// Several threads set, kill and pump their own timers against one moving clock (the
// ThreadSanitizer build checks the locking).
TEST(TimerThreads, ConcurrentUseKeepsEveryThreadsTimersApart)
{
    g_now = 0;
    // 64 entries; each thread holds at most two at a time, 12 together, so any failed Timer_Set is
    // an error.
    ASSERT_EQ(1, Timer_InitEx(4, 16, 1000, FakeTick));
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            t_fired = {};
            size_t expected = 0;
            for (int i = 0; i < 300; ++i) {
                if (!Timer_Set(0, 0, 1, Record, Arg(t + 1))) ++failures;
                else ++expected;
                // Set and removed before the pump, so the argument 1000 + t must not turn up in
                // the record.
                if (i % 3 == 0 && Timer_Set(5, 0, 0, Record, Arg(1000 + t))) Timer_Kill(Record, Arg(1000 + t));
                // Six threads move the clock 1800 ticks in all, below the 3000 after which an idle
                // thread could be reaped.
                g_now.fetch_add(1);
                if (Timer_Pump() != 0) ++failures;
            }
            for (uintptr_t a : t_fired.args) {
                if (a != static_cast<uintptr_t>(t + 1)) ++failures;
            }
            // Each single shot is due in the tick it was set, so the pump of the same round fires
            // it, once.
            if (t_fired.args.size() != expected) ++failures;
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(1, Timer_Exit());
}

}  // namespace
