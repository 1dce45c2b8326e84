#include "link/SThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/CFile.h"
#include "platform/Clock.h"

namespace {

class TextException : public CException {
public:
    explicit TextException(std::string text) : text_(std::move(text)) {}
    CString GetErrorMessage() const override { return text_.c_str(); }
    using CException::GetErrorMessage;

private:
    std::string text_;
};

// A manual clock that counts the waits entered on it, so a test can move time only
// while the waiter is really waiting, whatever the machine's load.
class CountingClock : public fl::ManualTimeSource {
public:
    using fl::ManualTimeSource::ManualTimeSource;
    void WaitSlice(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint64_t ms) override {
        ++waits;
        fl::ManualTimeSource::WaitSlice(cv, lock, ms);
    }
    std::atomic<uint64_t> waits{0};
};

class SThreadTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = fl::SetTimeSource(&clock); }
    void TearDown() override { fl::SetTimeSource(previous_); }
    CountingClock clock{10000};

private:
    fl::ITimeSource* previous_ = nullptr;
};

// Runs until asked to stop, counting its turns.
class Polite : public CSThread {
public:
    ~Polite() override { Close(); }
    std::atomic<int> turns{0};
    std::atomic<bool> began{false};

protected:
    int Run() override {
        began = true;
        while (KeepRunning()) {
            ++turns;
            std::this_thread::yield();
        }
        return 7;
    }
};

// Ignores the stop until the test lets it go.
class Stubborn : public CSThread {
public:
    ~Stubborn() override { Close(); }
    std::atomic<bool> release{false};

protected:
    int Run() override {
        while (!release) std::this_thread::yield();
        return 1;
    }
};

class Thrower : public CSThread {
public:
    explicit Thrower(std::string text) : text_(std::move(text)) {}
    ~Thrower() override { Close(); }

protected:
    int Run() override { throw TextException(text_); }

private:
    std::string text_;
};

TEST_F(SThreadTest, StartsRunsAndStopsWhenAsked) {
    Polite t;
    EXPECT_EQ(t.Stop(), 1);   // nothing to stop
    EXPECT_EQ(t.SignalStop(), 0);
    ASSERT_EQ(t.Start(), 1);
    EXPECT_EQ(t.Start(), 0);   // one thread at a time
    EXPECT_TRUE(t.IsRunning());
    while (t.turns < 3) std::this_thread::yield();
    clock.Advance(250);
    while (t.GetLastAlive() != GetTickCount()) std::this_thread::yield();
    EXPECT_EQ(t.Stop(100), 1);
    EXPECT_TRUE(t.began);
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.GetExitCode(), 7);
    EXPECT_STREQ(t.GetErrorText(), "");
    ASSERT_EQ(t.Start(), 1);   // and again
    t.Close();
    EXPECT_FALSE(t.IsRunning());
}

TEST_F(SThreadTest, AnExceptionEndingRunLeavesItsMessage) {
    const std::string longText(300, 'm');
    const struct {
        std::string text;
        std::string kept;
    } cases[] = {{"lookup failed", "lookup failed"}, {longText, longText.substr(0, 127)}};
    for (const auto& c : cases) {
        Thrower t(c.text);
        ASSERT_EQ(t.Start(), 1);
        ASSERT_EQ(t.Stop(), 1);
        EXPECT_EQ(std::string(t.GetErrorText()), c.kept);
        EXPECT_EQ(t.GetExitCode(), -1);
        EXPECT_FALSE(t.KeepRunning());
    }
}

TEST_F(SThreadTest, StopOfAThreadThatIgnoresItWaitsAtLeastHalfASecond) {
    const struct {
        DWORD timeout;
        uint64_t waited;
    } cases[] = {{100, 500}, {0, 5000}, {800, 800}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeout);
        Stubborn t;
        ASSERT_EQ(t.Start(), 1);
        std::atomic<bool> stopped{false};
        uint64_t start = clock.NowMs();
        // Time moves only when this helper moves it, 10 ms each time the waiter has
        // gone back to waiting, so a busy machine cannot make the wait overshoot.
        const uint64_t before = clock.waits.load();
        std::thread ticker([&] {
            uint64_t seen = before;
            while (!stopped) {
                if (clock.waits.load() != seen) {
                    seen = clock.waits.load();
                    clock.Advance(10);
                }
                std::this_thread::yield();
            }
        });
        int result = t.Stop(c.timeout);
        uint64_t waited = clock.NowMs() - start;
        stopped = true;
        ticker.join();
        EXPECT_EQ(result, 0);
        EXPECT_GE(waited, c.waited);
        EXPECT_LT(waited, c.waited + 100);
        EXPECT_TRUE(t.IsRunning());   // never killed
        t.release = true;
        // The destructor joins it once it ends.
    }
}

}  // namespace
