// One thread at a time: the owner is the thread inside an entry point; nested uses on it are
// fine, a use from another thread meanwhile is told, and the owner is free again afterwards.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/ThreadOwner.h"
#include "tests/support/ThreadMisuse.h"

namespace {

void UseOnAnotherThread(ThreadOwner& owner, const char* what)
{
    std::thread([&] { ThreadOwner::Use use(owner, what); }).join();
}

TEST(ThreadOwner, AUseFromASecondThreadWhileHeldIsToldAndNoOther)
{
    fltest::ThreadMisuseRecorder misuse;
    ThreadOwner owner;
    UseOnAnotherThread(owner, "free: a worker may take it");
    {
        ThreadOwner::Use outer(owner, "outer");
        {
            ThreadOwner::Use nested(owner, "nested on the owning thread");
        }
        // Still held after the nested use ended.
        UseOnAnotherThread(owner, "while held");
    }
    UseOnAnotherThread(owner, "after the owner let go");
    // A thread told of its misuse does not take the owner: the holder keeps it.
    {
        ThreadOwner::Use held(owner, "held");
        UseOnAnotherThread(owner, "first misuse");
        UseOnAnotherThread(owner, "second misuse");
    }
    EXPECT_EQ(misuse.Seen(), (std::vector<std::string>{"while held", "first misuse", "second misuse"}));
}

}  // namespace
