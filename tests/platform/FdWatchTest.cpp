/*
 * Checks file descriptor watches that are served by the message loop. The fixture gives each test
 * a new pipe, with fds[0] as the read end and fds[1] as the write end, and the callbacks run while
 * the test pumps messages. They report through counters captured by reference, so a watch has to
 * be removed while those locals still exist. An empty pipe is writable at once, which is why write
 * watches fire without any preparation.
 */
#include "platform/FdWatch.h"
#include "platform/MessageLoop.h"
#include "tests/support/PumpUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace {

class FdWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        fl::EnsureMessageLoop();
        ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    }
    void TearDown() override {
        close(fds[0]);
        close(fds[1]);
    }
    template <typename Pred>
    bool PumpUntil(Pred done) {
        return fltest::PumpUntil(done);
    }
    // Ends when read() gives -1 on the empty pipe, which works because SetUp opened it with
    // O_NONBLOCK; a blocking pipe would hang here. A byte left behind would make the read watch
    // fire again.
    void Drain() {
        char buf[64];
        while (read(fds[0], buf, sizeof buf) > 0) {
        }
    }
    int fds[2];
};

TEST_F(FdWatchTest, ReadableAndWritableDescriptorsRunTheirCallbacks) {
    int reads = 0, writes = 0;
    int r = fl::AddFdWatch(fds[0], fl::kWatchRead, [&](int fd, unsigned ready) {
        EXPECT_EQ(fd, fds[0]);
        EXPECT_EQ(ready, unsigned(fl::kWatchRead));
        ++reads;
        Drain();
    });
    int w = fl::AddFdWatch(fds[1], fl::kWatchWrite, [&](int fd, unsigned ready) {
        EXPECT_EQ(fd, fds[1]);
        EXPECT_EQ(ready, unsigned(fl::kWatchWrite));
        ++writes;
    });
    ASSERT_NE(r, 0);
    ASSERT_NE(w, 0);
    ASSERT_TRUE(PumpUntil([&] { return writes > 0; }));
    EXPECT_EQ(reads, 0);   // nothing written yet
    // A mask of 0 keeps the watch registered but silent. Without it the writable end would go on
    // counting during the quiet check below.
    fl::SetFdWatchEvents(w, 0);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    ASSERT_TRUE(PumpUntil([&] { return reads == 1; }));
    int quietWrites = writes;
    for (int i = 0; i < 20; ++i) fl::PumpMessages();
    EXPECT_EQ(writes, quietWrites);   // a watch without interest stays quiet
    EXPECT_EQ(reads, 1);              // level-triggered, and the pipe was drained
    fl::RemoveFdWatch(r);
    fl::RemoveFdWatch(w);
}

TEST_F(FdWatchTest, CallbacksRunInsideANestedLoop) {
    int reads = 0, writes = 0;
    bool nestedSawBoth = false;
    int r = fl::AddFdWatch(fds[0], fl::kWatchRead, [&](int, unsigned) {
        ++reads;
        Drain();
    });
    // Starts with no interest, so writes can't rise until the message handler switches the watch
    // on inside its own loop.
    int w = fl::AddFdWatch(fds[1], 0, [&](int, unsigned) { ++writes; });
    HWND target = fl::CreateMessageTarget([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        // A handler that runs a loop of its own, as a modal dialog does.
        fl::SetFdWatchEvents(w, fl::kWatchWrite);
        EXPECT_EQ(write(fds[1], "y", 1), 1);
        nestedSawBoth = PumpUntil([&] { return reads > 0 && writes > 0; });
        // Silenced again before returning, since the outer loop is still pumping and the pipe
        // stays writable.
        fl::SetFdWatchEvents(w, 0);
        return 0;
    });
    ASSERT_TRUE(PostMessage(target, WM_USER, 0, 0));
    ASSERT_TRUE(PumpUntil([&] { return nestedSawBoth; }));
    fl::DestroyMessageTarget(target);
    fl::RemoveFdWatch(r);
    fl::RemoveFdWatch(w);
}

TEST_F(FdWatchTest, ARemovedWatchNeverFiresAgain) {
    int before = 0, removedInside = 0, other = 0;
    int a = fl::AddFdWatch(fds[0], fl::kWatchRead, [&](int, unsigned) { ++before; });
    fl::RemoveFdWatch(a);
    int b = 0;
    // The lambda captures b by reference, so when it runs it sees the id assigned here, not the
    // initial 0.
    b = fl::AddFdWatch(fds[1], fl::kWatchWrite, [&](int, unsigned) {
        ++removedInside;
        fl::RemoveFdWatch(b);   // from inside its own callback
    });
    int c = fl::AddFdWatch(fds[1], fl::kWatchWrite, [&](int, unsigned) { ++other; });
    // With a byte waiting, the read watch would fire if its removal had not taken effect.
    ASSERT_EQ(write(fds[1], "z", 1), 1);
    // Five runs of the other watch on the same descriptor give the removed one ample chance to
    // fire a second time.
    ASSERT_TRUE(PumpUntil([&] { return other >= 5; }));
    EXPECT_EQ(before, 0);
    EXPECT_EQ(removedInside, 1);
    fl::RemoveFdWatch(c);
    fl::RemoveFdWatch(c);   // twice is harmless
    fl::RemoveFdWatch(12345);
    EXPECT_EQ(fl::AddFdWatch(-1, fl::kWatchRead, [](int, unsigned) {}), 0);
}

}  // namespace
