// Locks, events and the two-mode lock of the C utility layer.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <thread>

#include "foundation/ErrorCode.h"
#include "foundation/RwLock.h"
#include "foundation/SysLock.h"

namespace {

// Makes a pointer from a plain number. Nothing may read through it: the functions under test have
// to refuse it by its value alone.
template <typename T>
T* BadPtr(uintptr_t value)
{
    return reinterpret_cast<T*>(value);
}

// Gives a thread that should be blocked plenty of chances to run; a broken lock lets it
// through and the test sees the flag.
bool StaysFalse(const std::atomic<bool>& flag)
{
    // Returns at the first sight of a set flag. Staying false is evidence of blocking, not proof,
    // but a correct lock cannot fail here because of slow scheduling.
    for (int i = 0; i < 20000; ++i) {
        if (flag.load()) return false;
        std::this_thread::yield();
    }
    return !flag.load();
}

// Asks from a second thread because the lock nests: in the owning thread a try would succeed and
// prove nothing. A successful try is undone at once, and the join makes got readable without a
// race.
bool TryLockFromOtherThread(SysLock* lock)
{
    bool got = false;
    std::thread([&] {
        got = pthread_mutex_trylock(&lock->mutex) == 0;
        if (got) pthread_mutex_unlock(&lock->mutex);
    }).join();
    return got;
}

TEST(Locks, EveryFunctionRefusesBadPointersWithCode36)
{
    // Null, 1 and 0xFFFF stand for addresses too low to be real objects; the trace names the one
    // that failed.
    for (uintptr_t bad : {uintptr_t{0}, uintptr_t{1}, uintptr_t{0xFFFF}}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ERR_BADARG, Sys_InitLock(BadPtr<SysLock>(bad)));
        EXPECT_EQ(ERR_BADARG, Sys_DeleteLock(BadPtr<SysLock>(bad)));
        EXPECT_EQ(ERR_BADARG, Sys_Lock(BadPtr<SysLock>(bad)));
        EXPECT_EQ(ERR_BADARG, Sys_Unlock(BadPtr<SysLock>(bad)));
        EXPECT_EQ(ERR_BADARG, Sys_CreateEvent(BadPtr<SysEvent>(bad)));
        EXPECT_EQ(ERR_BADARG, Sys_CloseEvent(BadPtr<SysEvent>(bad)));
        EXPECT_EQ(ERR_BADARG, Sys_SetEvent(BadPtr<SysEvent>(bad)));
        EXPECT_EQ(ERR_BADARG, Sys_WaitEvent(BadPtr<SysEvent>(bad)));
        EXPECT_EQ(ERR_BADARG, RwLock_Init(BadPtr<RwLock>(bad)));
        EXPECT_EQ(ERR_BADARG, RwLock_Destroy(BadPtr<RwLock>(bad)));
        EXPECT_EQ(ERR_BADARG, RwLock_LockExclusive(BadPtr<RwLock>(bad)));
        EXPECT_EQ(ERR_BADARG, RwLock_UnlockExclusive(BadPtr<RwLock>(bad)));
        EXPECT_EQ(ERR_BADARG, RwLock_LockShared(BadPtr<RwLock>(bad)));
        EXPECT_EQ(ERR_BADARG, RwLock_UnlockShared(BadPtr<RwLock>(bad)));
    }
}

TEST(Locks, LockNestsInItsThreadAndIsFreeOnlyAfterEveryEntryIsLeft)
{
    SysLock lock;
    ASSERT_EQ(0, Sys_InitLock(&lock));
    ASSERT_EQ(0, Sys_Lock(&lock));
    ASSERT_EQ(0, Sys_Lock(&lock));
    ASSERT_EQ(0, Sys_Unlock(&lock));
    EXPECT_FALSE(TryLockFromOtherThread(&lock));
    ASSERT_EQ(0, Sys_Unlock(&lock));
    EXPECT_TRUE(TryLockFromOtherThread(&lock));
    EXPECT_EQ(0, Sys_DeleteLock(&lock));
}

// A signal is a flag, not a counter: set twice, it lets one wait through and is then gone. Code
// that needs one wakeup per signal cannot rely on this event.
TEST(Events, SignalWithoutWaiterIsKeptForOneWaitOnly)
{
    SysEvent event = nullptr;
    ASSERT_EQ(0, Sys_CreateEvent(&event));
    ASSERT_NE(nullptr, event);
    ASSERT_EQ(0, Sys_SetEvent(&event));
    ASSERT_EQ(0, Sys_SetEvent(&event));
    EXPECT_EQ(0, Sys_WaitEvent(&event));  // the kept signal, without blocking

    // Two signals before the wait count as one: the next wait blocks until a new one.
    std::atomic<bool> released{false};
    std::atomic<bool> signalled{false};
    std::thread waiter([&] {
        EXPECT_EQ(0, Sys_WaitEvent(&event));
        EXPECT_TRUE(signalled.load());
        released = true;
    });
    EXPECT_TRUE(StaysFalse(released));
    // Must come before Sys_SetEvent; the other way round the waiter could wake and still read
    // false.
    signalled = true;
    ASSERT_EQ(0, Sys_SetEvent(&event));
    waiter.join();
    EXPECT_TRUE(released.load());

    EXPECT_EQ(0, Sys_CloseEvent(&event));
    EXPECT_EQ(nullptr, event);
}

// Closing sets the handle to null, but the pointer to the handle stays valid, so later calls
// answer ERR_SYSCALL and not the ERR_BADARG given for a bad pointer.
TEST(Events, ClosedEventFailsWithCode38)
{
    SysEvent event = nullptr;
    ASSERT_EQ(0, Sys_CreateEvent(&event));
    ASSERT_EQ(0, Sys_CloseEvent(&event));
    EXPECT_EQ(ERR_SYSCALL, Sys_SetEvent(&event));
    EXPECT_EQ(ERR_SYSCALL, Sys_WaitEvent(&event));
    EXPECT_EQ(ERR_SYSCALL, Sys_CloseEvent(&event));
}

TEST(Events, OneSignalReleasesOneOfTwoWaiters)
{
    SysEvent event = nullptr;
    ASSERT_EQ(0, Sys_CreateEvent(&event));
    std::atomic<int> released{0};
    auto wait = [&] {
        EXPECT_EQ(0, Sys_WaitEvent(&event));
        ++released;
    };
    std::thread a(wait), b(wait);
    // It does not matter whether a thread is already waiting: a signal that comes early is kept
    // for the first one to wait. The loop below sees that release before the second signal is
    // sent, so the two cannot merge into one.
    ASSERT_EQ(0, Sys_SetEvent(&event));
    while (released.load() == 0) std::this_thread::yield();
    // Gives the other thread time to slip through before the count is checked.
    for (int i = 0; i < 20000; ++i) std::this_thread::yield();
    EXPECT_EQ(1, released.load());
    ASSERT_EQ(0, Sys_SetEvent(&event));
    a.join();
    b.join();
    EXPECT_EQ(2, released.load());
    EXPECT_EQ(0, Sys_CloseEvent(&event));
}

// Gives each test a freshly initialised lock, so the holder count starts at 0, and checks that it
// can be destroyed afterwards.
class RwLockTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, RwLock_Init(&lock_)); }
    void TearDown() override { EXPECT_EQ(0, RwLock_Destroy(&lock_)); }
    RwLock lock_;
};

// Shared holds of one thread nest and are counted in holders. The gate stays closed to other
// threads while the count is above 0: after two locks and one unlock it is 1, and another thread
// still cannot enter.
TEST_F(RwLockTest, NestedSharedHoldsOfOneThreadAreCountedAndReleased)
{
    ASSERT_EQ(0, RwLock_LockShared(&lock_));
    ASSERT_EQ(0, RwLock_LockShared(&lock_));
    EXPECT_EQ(2, lock_.holders);
    ASSERT_EQ(0, RwLock_UnlockShared(&lock_));
    EXPECT_FALSE(TryLockFromOtherThread(&lock_.gate));
    ASSERT_EQ(0, RwLock_UnlockShared(&lock_));
    EXPECT_EQ(0, lock_.holders);
    EXPECT_TRUE(TryLockFromOtherThread(&lock_.gate));
    // The same thread may now take the exclusive hold at once.
    EXPECT_EQ(0, RwLock_LockExclusive(&lock_));
    EXPECT_EQ(0, RwLock_UnlockExclusive(&lock_));
}

// An unmatched release reports an error and must not take the count to -1, which would upset later
// holds.
TEST_F(RwLockTest, SharedReleaseWithoutHoldLeavesTheCountAlone)
{
    EXPECT_NE(0, RwLock_UnlockShared(&lock_));
    EXPECT_EQ(0, lock_.holders);
    EXPECT_EQ(0, RwLock_LockExclusive(&lock_));
    EXPECT_EQ(0, RwLock_UnlockExclusive(&lock_));
}

// Every hold of one thread keeps every hold of another thread out until released,
// including two shared holds.
TEST_F(RwLockTest, HoldsOfDifferentThreadsExcludeEachOther)
{
    using Op = int (*)(RwLock*);
    struct Case {
        const char* name;
        Op lockA, unlockA, lockB, unlockB;
    };
    // The shared/shared row is the surprising one: shared holds nest within a thread but do not
    // let two threads in together.
    const Case cases[] = {
        {"shared/shared", RwLock_LockShared, RwLock_UnlockShared, RwLock_LockShared, RwLock_UnlockShared},
        {"shared/exclusive", RwLock_LockShared, RwLock_UnlockShared, RwLock_LockExclusive, RwLock_UnlockExclusive},
        {"exclusive/shared", RwLock_LockExclusive, RwLock_UnlockExclusive, RwLock_LockShared, RwLock_UnlockShared},
        {"exclusive/exclusive", RwLock_LockExclusive, RwLock_UnlockExclusive, RwLock_LockExclusive,
         RwLock_UnlockExclusive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, c.lockA(&lock_));
        std::atomic<bool> aReleased{false};
        std::atomic<bool> bEntered{false};
        std::thread b([&] {
            EXPECT_EQ(0, c.lockB(&lock_));
            EXPECT_TRUE(aReleased.load());
            bEntered = true;
            EXPECT_EQ(0, c.unlockB(&lock_));
        });
        EXPECT_TRUE(StaysFalse(bEntered));
        // Set before the release, so that b, once inside, is sure to see it; seeing false would
        // mean b got in too early.
        aReleased = true;
        ASSERT_EQ(0, c.unlockA(&lock_));
        b.join();
        EXPECT_TRUE(bEntered.load());
        EXPECT_EQ(0, lock_.holders);
    }
}

// The leading Util_Exit makes the result independent of tests that ran earlier. The first start
// clears code 5, the second leaves 7 alone, and both return 1. Starts are not counted: a single
// Util_Exit ends both.
TEST(UtilInit, FirstStartClearsTheErrorCodeAndLaterStartsDoNot)
{
    Util_Exit();
    Err_Set(5);
    EXPECT_EQ(1, Util_Init());
    EXPECT_EQ(0, Err_Get());
    EXPECT_TRUE(Util_IsStarted());
    Err_Set(7);
    EXPECT_EQ(1, Util_Init());
    EXPECT_EQ(7, Err_Get());
    Util_Exit();
    EXPECT_FALSE(Util_IsStarted());
}

}  // namespace
