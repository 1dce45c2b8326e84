/*
 * Drives the message loop from the test's own thread, which acts as the UI thread, and checks
 * posted and sent messages, timers, nested loops and quitting. Work reaches a handler only when a
 * test pumps, runs the loop or sends directly from that thread. Timers follow a manual clock, so a
 * test advances the clock first and then pumps to let due timers fire. Worker threads post, send
 * or move the clock to show that handlers still run on the UI thread.
 */
#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "platform/Sync.h"

#include <gtest/gtest.h>

#include <QEventLoop>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// Headless loop and a manual clock for every test.
class MessageLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        fl::EnsureMessageLoop();
        previous_ = fl::SetTimeSource(&clock);
    }
    void TearDown() override { fl::SetTimeSource(previous_); }

    // Pumps until the condition holds; the real-time bound only stops a broken test.
    template <typename Pred>
    bool PumpUntil(Pred done) {
        // Measured in real time because the manual clock stands still while pumping and could
        // never end the loop.
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            fl::PumpMessages();
        }
        return true;
    }

    // Timer due times count from 1000, so a 100 ms timer set at the start fires at 1100.
    fl::ManualTimeSource clock{1000};

private:
    fl::ITimeSource* previous_ = nullptr;
};

TEST_F(MessageLoopTest, PostedMessagesArriveInOrderOnTheUiThread) {
    const DWORD uiThread = GetCurrentThreadId();
    // Neither this vector nor the flag is locked: the handler should run only on this thread,
    // which the flag itself verifies.
    std::vector<std::pair<WPARAM, LPARAM>> got;
    bool allOnUi = true;
    HWND main = fl::CreateMessageTarget([&](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        allOnUi = allOnUi && GetCurrentThreadId() == uiThread && fl::IsUiThread();
        if (msg == WM_APP + 1) got.emplace_back(w, l);
        return 0;
    });
    // Must come before the threads start, since they find their target through GetMainWindow.
    fl::SetMainWindow(main);
    std::vector<std::thread> posters;
    for (int t = 0; t < 3; ++t)
        posters.emplace_back([t] {
            for (int i = 0; i < 200; ++i) ASSERT_TRUE(PostMessage(fl::GetMainWindow(), WM_APP + 1, WPARAM(t), LPARAM(i)));
        });
    // Joining before pumping means all 600 messages have to wait in the queue; posting must not
    // depend on the UI thread draining it.
    for (auto& p : posters) p.join();
    ASSERT_TRUE(PumpUntil([&] { return got.size() == 600; }));
    EXPECT_TRUE(allOnUi);
    // Order is promised per posting thread, not between threads. Starting at -1 makes 0 the first
    // number expected from each.
    LPARAM last[3] = {-1, -1, -1};
    for (auto& [thread, seq] : got) {
        EXPECT_EQ(seq, last[thread] + 1) << "thread " << thread;
        last[thread] = seq;
    }
    fl::DestroyMessageTarget(main);
    EXPECT_EQ(fl::GetMainWindow(), nullptr);
}

TEST_F(MessageLoopTest, MessagesToADestroyedTargetAreDropped) {
    int count = 0;
    HWND a = fl::CreateMessageTarget([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return ++count; });
    ASSERT_TRUE(PostMessage(a, WM_USER, 0, 0));
    // The message is still queued at this point, so destroying the target must also keep it from
    // being delivered by the later pump.
    fl::DestroyMessageTarget(a);
    EXPECT_FALSE(PostMessage(a, WM_USER, 0, 0));
    EXPECT_FALSE(PostMessage(nullptr, WM_USER, 0, 0));
    fl::PumpMessages();
    EXPECT_EQ(count, 0);
    HWND b = fl::CreateMessageTarget([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    EXPECT_NE(a, b);   // handles are not reused
    fl::DestroyMessageTarget(b);
}

TEST_F(MessageLoopTest, SendMessageFromAWorkerWaitsForTheAnswer) {
    HWND t = fl::CreateMessageTarget([](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT { return LRESULT(msg + w); });
    EXPECT_EQ(SendMessage(t, 10, 5, 0), 15);   // same thread: direct
    // Zero means "no answer yet", which works because the expected reply is 100 + 7.
    std::atomic<LRESULT> answer{0};
    std::thread worker([&] { answer = SendMessage(t, 100, 7, 0); });
    // The worker is blocked in SendMessage until this thread pumps, so joining it first would
    // leave both waiting.
    ASSERT_TRUE(PumpUntil([&] { return answer.load() != 0; }));
    worker.join();
    EXPECT_EQ(answer.load(), 107);
    fl::DestroyMessageTarget(t);
}

// Globals because the timer callback is a plain function without a context argument; atomic
// because a ticker thread also reads the count in the nested loop test.
std::atomic<int> g_fired{0};
DWORD g_firedAt = 0;
void CALLBACK_Count(HWND, UINT msg, UINT_PTR, DWORD time) {
    if (msg == WM_TIMER) ++g_fired;
    g_firedAt = time;
}

TEST_F(MessageLoopTest, WindowlessTimerFollowsTheInjectedClock) {
    g_fired = 0;
    // With no window and id 0, the call picks a fresh id, which is needed later to restart or kill
    // the timer.
    UINT_PTR id = SetTimer(nullptr, 0, 100, CALLBACK_Count);
    ASSERT_NE(id, 0u);
    UINT_PTR other = SetTimer(nullptr, 0, 50, CALLBACK_Count);
    EXPECT_NE(other, id);
    EXPECT_TRUE(KillTimer(nullptr, other));
    EXPECT_FALSE(KillTimer(nullptr, other));

    clock.Advance(99);
    fl::PumpMessages();
    EXPECT_EQ(g_fired.load(), 0);
    clock.Advance(1);
    ASSERT_TRUE(PumpUntil([] { return g_fired == 1; }));
    EXPECT_EQ(g_firedAt, 1100u);
    // The clock goes from 1100 to 1450, past the due times 1200, 1300 and 1400, yet missed periods
    // collapse into one call. The extra pump checks that no backlog follows.
    clock.Advance(350);   // late: fires once, not three times
    ASSERT_TRUE(PumpUntil([] { return g_fired == 2; }));
    fl::PumpMessages();
    EXPECT_EQ(g_fired.load(), 2);
    EXPECT_EQ(SetTimer(nullptr, id, 10, CALLBACK_Count), id);   // restarts the same timer
    clock.Advance(10);
    ASSERT_TRUE(PumpUntil([] { return g_fired == 3; }));
    EXPECT_TRUE(KillTimer(nullptr, id));
    clock.Advance(1000);
    fl::PumpMessages();
    EXPECT_EQ(g_fired.load(), 3);
}

QEventLoop* g_nested = nullptr;
void CALLBACK_QuitNested(HWND, UINT, UINT_PTR, DWORD) {
    ++g_fired;
    // The second firing ends the nested loop; the pointer is null whenever no such loop is
    // running.
    if (g_nested && g_fired == 2) g_nested->quit();
}

TEST_F(MessageLoopTest, TimersFireInsideANestedLoop) {
    g_fired = 0;
    UINT_PTR id = SetTimer(nullptr, 0, 20, CALLBACK_QuitNested);
    bool nestedDone = false;
    HWND sheet = fl::CreateMessageTarget([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg != WM_USER) return 0;
        // A modal dialog's loop: the outer loop is blocked in this handler.
        QEventLoop nested;
        g_nested = &nested;
        // The clock has to move from another thread because this one is inside exec. The ticker
        // waits for the first firing before its second step, since two steps taken together could
        // merge into one firing and the loop would never quit.
        std::thread ticker([this] {
            clock.Advance(20);
            while (g_fired.load() < 1) std::this_thread::yield();
            clock.Advance(20);
        });
        nested.exec();
        ticker.join();
        // Cleared before nested goes out of scope, so a later firing cannot reach a destroyed
        // loop.
        g_nested = nullptr;
        nestedDone = true;
        return 0;
    });
    PostMessage(sheet, WM_USER, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return nestedDone; }));
    EXPECT_GE(g_fired.load(), 2);
    KillTimer(nullptr, id);
    fl::DestroyMessageTarget(sheet);
}

TEST_F(MessageLoopTest, WindowTimerSendsWmTimerToItsTarget) {
    std::vector<WPARAM> ids;
    HWND w = fl::CreateMessageTarget([&](HWND, UINT msg, WPARAM wp, LPARAM) -> LRESULT {
        if (msg == WM_TIMER) ids.push_back(wp);
        return 0;
    });
    // A window timer keeps the id it is given. Without a callback, the target receives WM_TIMER
    // with that id in its WPARAM.
    EXPECT_EQ(SetTimer(w, 7, 30, nullptr), 7u);
    clock.Advance(30);
    ASSERT_TRUE(PumpUntil([&] { return ids.size() == 1; }));
    EXPECT_EQ(ids[0], 7u);
    fl::DestroyMessageTarget(w);   // kills its timers too
    EXPECT_FALSE(KillTimer(w, 7));
    // A destroyed target cannot get new timers; 0 reports the failure.
    EXPECT_EQ(SetTimer(w, 8, 30, nullptr), 0u);
}

TEST_F(MessageLoopTest, QuitEndsTheLoopWithItsCode) {
    HWND t = fl::CreateMessageTarget([](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_CLOSE) PostQuitMessage(3);
        return 0;
    });
    std::thread closer([t] { PostMessage(t, WM_CLOSE, 0, 0); });
    // The close message is queued before the loop starts, so RunMessageLoop must pick it up and
    // then return the 3 given to PostQuitMessage.
    closer.join();
    EXPECT_EQ(fl::RunMessageLoop(), 3);
    fl::DestroyMessageTarget(t);
}

}  // namespace
