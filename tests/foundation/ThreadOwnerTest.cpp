// One thread at a time: the owner is the thread inside an entry point; nested uses on it are
// fine, a use from another thread meanwhile is refused and told, and the owner is free again
// afterwards. A lent owner refuses its lender until the loan ends.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/ThreadOwner.h"
#include "tests/support/ThreadMisuse.h"

namespace {

// Whether a use on another thread was refused.
bool RefusedOnAnotherThread(ThreadOwner& owner, const char* what)
{
    bool refused = false;
    std::thread([&] {
        ThreadOwner::Use use(owner, what);
        refused = use.Refused();
    }).join();
    return refused;
}

TEST(ThreadOwner, AUseFromASecondThreadWhileHeldIsRefusedAndToldAndNoOther)
{
    fltest::ThreadMisuseRecorder misuse;
    ThreadOwner owner;
    EXPECT_FALSE(RefusedOnAnotherThread(owner, "free: a worker may take it"));
    {
        ThreadOwner::Use outer(owner, "outer");
        EXPECT_FALSE(outer.Refused());
        {
            ThreadOwner::Use nested(owner, "nested on the owning thread");
            EXPECT_FALSE(nested.Refused());
        }
        // Still held after the nested use ended.
        EXPECT_TRUE(RefusedOnAnotherThread(owner, "while held"));
    }
    EXPECT_FALSE(RefusedOnAnotherThread(owner, "after the owner let go"));
    // A refused thread does not take the owner: the holder keeps it.
    {
        ThreadOwner::Use held(owner, "held");
        EXPECT_TRUE(RefusedOnAnotherThread(owner, "first misuse"));
        EXPECT_TRUE(RefusedOnAnotherThread(owner, "second misuse"));
        ThreadOwner::Use again(owner, "nested after the misuses");
        EXPECT_FALSE(again.Refused());
    }
    EXPECT_EQ(misuse.Seen(), (std::vector<std::string>{"while held", "first misuse", "second misuse"}));
}

// The lender's uses are refused for the whole loan, before, while and after the borrower uses
// the owner, so a read that would race a worker is told in every run, not only when they meet.
TEST(ThreadOwner, ALenderIsRefusedForTheWholeLoanWhetherOrNotTheBorrowerIsInside)
{
    fltest::ThreadMisuseRecorder misuse;
    ThreadOwner owner;
    {
        ThreadOwner::Loan loan(owner);
        ThreadOwner::Use before(owner, "before the borrower began");
        EXPECT_TRUE(before.Refused());
        EXPECT_FALSE(RefusedOnAnotherThread(owner, "the borrower"));
        ThreadOwner::Use after(owner, "after the borrower ended");
        EXPECT_TRUE(after.Refused());
    }
    ThreadOwner::Use taken(owner, "the loan ended");
    EXPECT_FALSE(taken.Refused());
    EXPECT_EQ(misuse.Seen(), (std::vector<std::string>{"before the borrower began", "after the borrower ended"}));
}

// Without a handler (the wizard's build and every other) a refused use is written to the
// installed log, naming the entry point.
TEST(ThreadOwner, WithoutAHandlerARefusedUseIsWrittenToTheLog)
{
    static std::vector<std::string> lines;
    lines.clear();
    ThreadOwner_SetLogSink([](const char* line) { lines.emplace_back(line); });
    ThreadOwner owner;
    {
        ThreadOwner::Use held(owner, "held");
        EXPECT_TRUE(RefusedOnAnotherThread(owner, "CFWCfg::Write"));
    }
    ThreadOwner_SetLogSink(nullptr);
    EXPECT_EQ(lines, (std::vector<std::string>{"CFWCfg::Write refused: used by a second thread while another uses it"}));
}

}  // namespace
