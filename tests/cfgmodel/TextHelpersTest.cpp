// Token splitting, 8.x quoting, tables, link speeds, base64 and the conversion
// message lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cfgmodel/helpers/CfgBase64.h"
#include "cfgmodel/helpers/CfgConversion.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgText.h"
#include "tests/support/ConversionMisuse.h"
#include "tests/support/TestSupport.h"

namespace {

std::vector<std::string> Split(const char* text, char separator, int quoteAware)
{
    CStringArray tokens;
    int count = SplitTokens(text, tokens, separator, quoteAware);
    std::vector<std::string> out;
    for (INT_PTR i = 0; i < tokens.GetSize(); ++i)
        out.push_back(tokens[i].Str());
    EXPECT_EQ(static_cast<int>(out.size()), count);
    return out;
}

using Tokens = std::vector<std::string>;

TEST(TextHelpers, SplitTokens)
{
    EXPECT_EQ((Tokens{"lan", "dmz"}), Split(",lan,,, ,dmz,", ',', 0));
    EXPECT_EQ((Tokens{}), Split("  , ,, ", ',', 0));
    EXPECT_EQ((Tokens{}), Split(nullptr, ',', 0));
    EXPECT_EQ((Tokens{"a", "b c"}), Split(" a ; b c ;", ';', 0));
    EXPECT_EQ((Tokens{"NAME", "\"my host\"", "X"}), Split("NAME \"my host\"  X", ' ', 1));
    EXPECT_EQ((Tokens{"a=\"x=y\"", "b"}), Split("a=\"x=y\" b", ' ', 1));
    EXPECT_EQ((Tokens{"k", "\"v=w\""}), Split("k=\"v=w\"", '=', 1));
    EXPECT_EQ((Tokens{"\"open a b"}), Split("\"open a b", ' ', 1));
    EXPECT_EQ((Tokens{"one", "two"}), Split("one\ntwo\n", '\n', 0));
}

TEST(TextHelpers, QuotingOf8xStrings)
{
    EXPECT_STREQ("a\\\\b\\\"c", QuoteCfgString("a\\b\"c", 0));
    EXPECT_STREQ("\"x\"", QuoteCfgString("x", 1));
    CString text(" \t a b \r\n");
    TrimString(text);
    EXPECT_STREQ("a b", text);
}

TEST(TextHelpers, StringArrays)
{
    CStringArray a, b;
    a.Add("Lan");
    a.Add("DMZ");
    b.Add("lan");
    b.Add("dmz");
    EXPECT_EQ(1, StringArrayFind(a, "  dmz "));
    EXPECT_EQ(-1, StringArrayFind(a, "wan"));
    EXPECT_EQ(1, StringArraysEqual(a, b));
    b.Add("x");
    EXPECT_EQ(0, StringArraysEqual(a, b));
    EXPECT_EQ(1, StringArrayContains(a, "Lan"));
    EXPECT_EQ(0, StringArrayContains(a, "lan"));
}

TEST(TextHelpers, Tables)
{
    CString text;
    EXPECT_EQ(1, FindServiceTypeText(8, text, 1));
    EXPECT_STREQ("Standard", text);
    EXPECT_EQ(0, FindServiceTypeText(8, text, 0));
    EXPECT_STREQ("", text);
    EXPECT_EQ(1, FindServiceTypeText(6, text, 0));
    EXPECT_STREQ("Group", text);
    EXPECT_EQ(0, FindServiceTypeText(6, text, 1));
    EXPECT_EQ(1, FindProtocolText(5, text));
    EXPECT_STREQ("TCPUDP", text);
    EXPECT_EQ(0, FindProtocolText(9, text));
    EXPECT_EQ(0, FindTableText(nullptr, 1, text, 2));

    static constexpr CfgIdText rows[] = {{3, "err"}, {4, "Warning"}, {-1, nullptr}};
    static constexpr CfgIdTextTable table(rows);
    EXPECT_EQ(4, FindItemId(&table, "WARNING"));
    EXPECT_EQ(-1, FindItemId(&table, "info"));
    EXPECT_EQ(29059, FindItemId(nullptr, "err"));
    EXPECT_EQ(3, GetItemIdAt(&table, 0));
    EXPECT_EQ(-1, GetItemIdAt(&table, 2));
    EXPECT_EQ(29059, GetItemIdAt(nullptr, 0));
    EXPECT_STREQ("err", FindItemText(&table, 3, "?"));
    EXPECT_STREQ("?", FindItemText(&table, -1, "?"));
    EXPECT_STREQ("?", FindItemText(nullptr, 3, "?"));

    const struct {
        int level;
        const char* name;
    } priorities[] = {{0, "Off"}, {1, "Low"}, {2, "Medium"}, {3, "High"}, {4, "Off"}, {-1, "Off"}};
    for (const auto& p : priorities)
        EXPECT_STREQ(p.name, GetPriorityName(p.level));
}

TEST(TextHelpers, TokensDriversAndInterfaceSections)
{
    const struct {
        const char* text;
        int plain;
    } tokens[] = {{" lan ", 1},   {"10.0.0.1", 0}, {"a,b", 0},      {"lan*", 0},    {"a?", 0},
                  {"a b", 0},     {"", 0},         {nullptr, 0},    {"\r\n\tlan", 1}, {"lan \t\r\n", 1},
                  {"a\tb", 1},    {"a \tb", 0},    {"lan *", 0},    {" \t ", 0},    {"9lan", 0}};
    for (const auto& t : tokens)
        EXPECT_EQ(t.plain, IsPlainToken(t.text)) << (t.text ? t.text : "(null)");

    // TrimmedText trims as CString::Trim and copies only when white trails.
    const struct {
        const char* text;
        const char* trimmed;
        int skipped;  // where the answer starts in the text; -1: a copy
    } trims[] = {{"abc", "abc", 0},       {" \tabc", "abc", 2},  {"a b", "a b", 0},      {"abc \r\n", "abc", -1},
                 {"\v\f x y\t", "x y", -1}, {"", "", 0},          {" \t\r\n\v\f", "", 6}, {nullptr, "", -2}};
    for (const auto& t : trims) {
        CString room;
        const char* answer = TrimmedText(t.text, room);
        EXPECT_STREQ(t.trimmed, answer) << (t.text ? t.text : "(null)");
        CString trimmed(t.text);
        trimmed.Trim();
        EXPECT_STREQ(trimmed, answer);
        if (t.skipped >= 0) {
            EXPECT_EQ(t.text + t.skipped, answer);
        } else if (t.skipped == -1) {
            EXPECT_EQ(room.GetString(), answer);
        }
    }

    const struct {
        const char* driver;
        int multi;
    } drivers[] = {{"E1000", 1}, {"ixp4npe", 1}, {"b5700", 1}, {"bne2", 1}, {"e100", 0},
                   {"3c905", 0}, {"tulip", 0},   {"Null", 0},  {"mydriver", 1}};
    for (const auto& d : drivers)
        EXPECT_EQ(d.multi, IsMultiPortDriver(d.driver)) << d.driver;

    CStringArray names;
    EXPECT_EQ(2, GetIfaceSections(names, CFGIFSECT_PPP));
    EXPECT_EQ(4, GetIfaceSections(names, CFGIFSECT_GROUPS | CFGIFSECT_VPN | CFGIFSECT_VLAN | CFGIFSECT_IFACES));
    const char* expected[] = {"PPPOEIFACES", "PPTPL2TPIFACES", "IFACES", "VLAN", "VPNIFACES", "IFACEGROUPS"};
    ASSERT_EQ(6, names.GetSize());
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(expected[i], names[i]);
}

TEST(TextHelpers, LinkSpeeds)
{
    const struct {
        uint64_t speed;
        uint32_t value;
        const char* unit;
    } cases[] = {
        {1500000000ull, 1500, "Mbps"}, {1000000000ull, 1, "Gbps"}, {999, 999, "bps"},
        {5000000001ull, 5, "Gbps"},    {100000, 100, "Kbps"},      {1001, 1001, "bps"},
        {0, 0, "bps"},                 {10000000ull, 10, "Mbps"},
    };
    for (const auto& c : cases) {
        uint32_t value = 0;
        CString unit;
        EXPECT_EQ(1, FormatLinkSpeed(c.speed, value, unit));
        EXPECT_EQ(c.value, value) << c.speed;
        EXPECT_STREQ(c.unit, unit) << c.speed;
    }
}

TEST(TextHelpers, Counters)
{
    ResetAutoObjectNumber();
    EXPECT_EQ(0, NextAutoObjectNumber());
    EXPECT_EQ(1, NextAutoObjectNumber());
    ResetCommentGroupId();
    EXPECT_EQ(1, NextCommentGroupId());
    EXPECT_EQ(2, NextCommentGroupId());
}

TEST(Base64, EncodeAndDecodeEdges)
{
    char out[16];
    EXPECT_EQ(4, Base64Encode(out, sizeof out, "A", 1));
    EXPECT_EQ("QQ==", std::string(out, 4));
    EXPECT_EQ(0, Base64Encode(out, sizeof out, "", 0));
    EXPECT_EQ(8, Base64Encode(out, sizeof out, "hello", -1));
    EXPECT_EQ("aGVsbG8=", std::string(out, 8));
    EXPECT_EQ(-1, Base64Encode(out, 7, "hello", 5));

    uint8_t bytes[16];
    const struct {
        const char* text;
        long length;
        size_t room;
        int result;
    } cases[] = {
        {"QQ==QQ==", 8, 16, 1},     // the first padding ends decoding
        {"aGVsbG8=", -1, 16, 5},    {"aGVsbG8", 7, 16, -1},     {"aGVs bG8=", -1, 16, 3},
        {"aGVs!", 5, 16, -1},       {"aGVs", 4, 2, -2},         {"Q=Q=", 4, 16, -1},
        {"QQ=", 3, 16, -1},         {"", -1, 16, 0},            {"QUJD", 4, 3, 3},
        {"Q!==", 4, 16, -1},        {"QQ==", 4, 0, -2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, Base64Decode(bytes, c.room, c.text, c.length)) << c.text;
}

TEST(Base64, AgreesWithPythonOnRandomData)
{
    std::mt19937 rng(64);
    std::string input;
    std::vector<std::string> blobs;
    for (int i = 0; i < 200; ++i) {
        std::string blob(static_cast<size_t>(i * 7 % 97), '\0');
        for (char& c : blob)
            c = static_cast<char>(rng());
        blobs.push_back(blob);
        input += fltest::ToHex(blob) + "\n";
    }
    auto result = fltest::RunPython(
        "import sys, base64\n"
        "for line in sys.stdin.read().split('\\n')[:-1]:\n"
        "    print(base64.b64encode(bytes.fromhex(line)).decode())\n",
        {}, input);
    ASSERT_EQ(0, result.exitCode) << result.err;
    std::vector<std::string> expected;
    size_t start = 0;
    for (size_t nl; (nl = result.out.find('\n', start)) != std::string::npos; start = nl + 1)
        expected.push_back(result.out.substr(start, nl - start));
    ASSERT_EQ(blobs.size(), expected.size());
    for (size_t i = 0; i < blobs.size(); ++i) {
        std::vector<char> text(blobs[i].size() * 2 + 8);
        int n = Base64Encode(text.data(), text.size(), blobs[i].data(), static_cast<long>(blobs[i].size()));
        ASSERT_GE(n, 0);
        EXPECT_EQ(expected[i], std::string(text.data(), static_cast<size_t>(n)));
        std::vector<uint8_t> back(blobs[i].size() + 3);
        int m = Base64Decode(back.data(), back.size(), expected[i].c_str(), static_cast<long>(expected[i].size()));
        ASSERT_EQ(static_cast<int>(blobs[i].size()), m);
        EXPECT_EQ(0, memcmp(back.data(), blobs[i].data(), blobs[i].size()));
    }
}

class RecordingSink : public ICfgMessageSink {
public:
    void OnConvertMessage(const char* text) override { seen.push_back(text); }
    std::vector<std::string> seen;
};

TEST(ConversionMessages, FlushOrderDeDuplicationAndTheSheet)
{
    FlushCfgMessages();
    EXPECT_STREQ("", FlushCfgMessages());
    for (int i = 0; i < 10; ++i) {
        AddCfgMessage(CFGMSG_IGNORED, "Log is not configurable in 8.x");
        AddCfgMessage(CFGMSG_ERROR, "same");
    }
    AddCfgMessage(CFGMSG_WARNING, "w1 -- x");
    AddCfgMessageOnce(CFGMSG_INFO, "i");
    AddCfgMessageOnce(CFGMSG_INFO, "i");
    AddCfgMessage(CFGMSG_INFO, "j");  // filed by the plain call, so not again by the once call
    AddCfgMessageOnce(CFGMSG_INFO, "j");
    AddCfgMessage(CFGMSG_TODO, "t");
    AddCfgMessage(CFGMSG_WARNING, "w2\r\n");

    RecordingSink sink;
    SetCfgMessageSink(&sink);
    CString flushed = FlushCfgMessages();
    SetCfgMessageSink(nullptr);

    std::string expected;
    for (int i = 0; i < 10; ++i)
        expected += "<!-- ERROR: same -->\r\n";
    expected +=
        "<!-- WARNING: w1 - - x -->\r\n<!-- WARNING: w2\r\n -->\r\n<!-- INFO: i -->\r\n<!-- INFO: j -->\r\n"
        "<!-- TODO: t -->\r\n<!-- IGNORED: Log is not configurable in 8.x -->\r\n";
    EXPECT_EQ(expected, flushed.Str());
    ASSERT_EQ(16u, sink.seen.size());
    EXPECT_EQ("WARNING: w1 -- x", sink.seen[10]);
    EXPECT_EQ("WARNING: w2", sink.seen[11]);
    EXPECT_EQ("IGNORED: Log is not configurable in 8.x", sink.seen[15]);
    for (int k = 0; k < CFGMSG_KIND_COUNT; ++k)
        EXPECT_EQ(0, GetCfgMessages(static_cast<CfgMessageKind>(k)).GetSize());

    // Once flushed, the same IGNORED text is reported again.
    AddCfgMessage(CFGMSG_IGNORED, "Log is not configurable in 8.x");
    EXPECT_STREQ("<!-- IGNORED: Log is not configurable in 8.x -->\r\n", FlushCfgMessages());
    AddCfgItemMessage(CFGMSG_ERROR, nullptr, "Unkown logger type");
    EXPECT_STREQ("<!-- ERROR: <unnamed>: Unkown logger type -->\r\n", FlushCfgMessages());
}

// Two conversions on two threads at once: each files, journals and flushes its own messages, has
// its own sink, entry being written and generated objects' numbers, and never sees the other's.
// The steps are interleaved (both file before either flushes), so shared lists would mix them.
TEST(ConversionMessages, TwoConversionsOnTwoThreadsNeverMeet)
{
    std::barrier step(2);
    struct Seen {
        std::string flushed;
        std::vector<std::string> sink;
        bool namesOwn = false, namesOther = true;
        const CFWCfgItem* writing = nullptr;
        std::vector<long> numbers;
    } seen[2];
    const char* const names[2] = {"alpha", "beta"};
    const auto write = [&](int me) {
        RecordingSink sink;
        CfgConversion conversion;
        CfgConversion::Scope installed(conversion, &sink);
        const std::string own = names[me], other = names[1 - me];
        {
            CfgMessageJournal journal;
            CfgMessageJournal::Checking checking(journal, CFGCHECK_NAME_IN_USE);
            AddCfgMessage(CFGMSG_ERROR, (own + ": refused").c_str());
            AddCfgMessage(CFGMSG_IGNORED, "the same text on both threads");
            step.arrive_and_wait();   // both filed
            seen[me].namesOwn = journal.NamesLabel(own.c_str(), CFGCHECK_NAME_IN_USE);
            seen[me].namesOther = journal.NamesLabel(other.c_str(), CFGCHECK_NAME_IN_USE);
            seen[me].flushed = FlushCfgMessages().Str();
            step.arrive_and_wait();   // both flushed
        }
        // Never dereferenced: no message is filed while it is in scope.
        const auto* entry = reinterpret_cast<const CFWCfgItem*>(uintptr_t{0x10000} + uintptr_t(me) * 64);
        CfgWritingItemScope writing(entry);
        step.arrive_and_wait();   // both writing
        seen[me].writing = GetCfgWritingItem() == entry ? entry : nullptr;
        seen[me].numbers.push_back(NextAutoObjectNumber());
        step.arrive_and_wait();   // both numbered an object
        seen[me].numbers.push_back(NextAutoObjectNumber());
        seen[me].sink = sink.seen;
    };
    std::thread second(write, 1);
    write(0);
    second.join();
    for (int me = 0; me < 2; ++me) {
        SCOPED_TRACE(names[me]);
        const std::string own = names[me];
        EXPECT_EQ("<!-- ERROR: " + own + ": refused -->\r\n<!-- IGNORED: the same text on both threads -->\r\n",
                  seen[me].flushed);
        EXPECT_EQ((std::vector<std::string>{"ERROR: " + own + ": refused", "IGNORED: the same text on both threads"}),
                  seen[me].sink);
        EXPECT_TRUE(seen[me].namesOwn);
        EXPECT_FALSE(seen[me].namesOther);
        EXPECT_NE(nullptr, seen[me].writing);
        EXPECT_EQ((std::vector<long>{0, 1}), seen[me].numbers) << "the generated objects' numbers of its write";
    }
    EXPECT_EQ(nullptr, GetCfgWritingItem());
}

// A load on one thread and a write on another are steps of one conversion: lent to the writing
// thread, which installs it, it hands over what the load left, which the write flushes after its
// own, each IGNORED text once; its sink is the step's while the step runs, the conversion's own
// after, and the lender uses it again once the worker is joined.
TEST(ConversionMessages, AStepOnAnotherThreadRunsTheSameConversion)
{
    RecordingSink windowSink, workerSink;
    CfgConversion conversion;
    CfgConversion::Scope window(conversion);
    SetCfgMessageSink(&windowSink);
    AddCfgMessage(CFGMSG_WARNING, "left by the load");
    AddCfgMessage(CFGMSG_IGNORED, "once");
    std::string flushed;
    {
        const CfgConversion::Loan lent(conversion);
        {
            // Lent, it is not this thread's again before the join, even while nobody took it.
            fltest::ConversionMisuseRecorder refused;
            const CfgConversion::Scope again(conversion);
            EXPECT_TRUE(again.Refused());
            EXPECT_EQ(refused.Seen(), std::vector<std::string>{"CfgConversion::Scope"});
        }
        std::thread writer([&] {
            CfgConversion::Scope step(conversion, &workerSink);
            EXPECT_FALSE(step.Refused());
            AddCfgMessage(CFGMSG_WARNING, "the writer's own");
            AddCfgMessage(CFGMSG_IGNORED, "once");
            flushed = FlushCfgMessages().Str();
        });
        writer.join();
    }
    EXPECT_EQ("<!-- WARNING: left by the load -->\r\n<!-- WARNING: the writer's own -->\r\n"
              "<!-- IGNORED: once -->\r\n",
              flushed);
    EXPECT_EQ((std::vector<std::string>{"WARNING: left by the load", "WARNING: the writer's own", "IGNORED: once"}),
              workerSink.seen);
    EXPECT_TRUE(windowSink.seen.empty());
    EXPECT_EQ(&windowSink, GetCfgMessageSink());
    SetCfgMessageSink(nullptr);
}

// Each entry point refuses a thread that has no conversion installed, and one whose conversion a
// step on another thread runs meanwhile: it files, draws and changes nothing, and says so.
TEST(ConversionMessages, AThreadWithoutItsConversionIsRefused)
{
    struct Refusal {
        const char* what;
        std::function<void()> use;
    };
    const CString lost = "r1: left out";
    const std::vector<Refusal> uses = {
        {"AddCfgMessage", [&] { AddCfgMessage(CFGMSG_WARNING, lost); }},
        {"AddCfgMessage", [&] { AddCfgItemMessage(CFGMSG_ERROR, nullptr, "left out"); }},
        {"NextAutoObjectNumber", [] { EXPECT_EQ(0, NextAutoObjectNumber()); }},
        {"NextCommentGroupId", [] { EXPECT_EQ(1, NextCommentGroupId()); }},
        {"FlushCfgMessages", [] { EXPECT_STREQ("", FlushCfgMessages()); }},
        {"SetCfgMessageSink", [] { SetCfgMessageSink(nullptr); }},
        {"CfgWritingItemScope", [] { CfgWritingItemScope writing(nullptr); }},
    };
    fltest::ConversionMisuseRecorder refused;

    CfgConversion conversion;
    CfgConversion::Scope window(conversion);
    std::barrier step(2);
    for (const bool installedElsewhere : {false, true}) {
        SCOPED_TRACE(installedElsewhere ? "its conversion runs a step on another thread" : "no conversion installed");
        for (const Refusal& refusal : uses) {
            SCOPED_TRACE(refusal.what);
            refused.Clear();
            if (installedElsewhere) {
                // This thread has the conversion installed and lent, and a worker runs a step of it.
                const CfgConversion::Loan lent(conversion);
                std::thread worker([&] {
                    CfgConversion::Scope running(conversion);
                    step.arrive_and_wait();   // the step runs
                    step.arrive_and_wait();   // the other thread tried
                });
                step.arrive_and_wait();
                refusal.use();
                step.arrive_and_wait();
                worker.join();
            } else {
                std::thread bare(refusal.use);
                bare.join();
            }
            EXPECT_EQ(std::vector<std::string>{refusal.what}, refused.Seen());
        }
    }
    for (int k = 0; k < CFGMSG_KIND_COUNT; ++k)
        EXPECT_EQ(0, GetCfgMessages(static_cast<CfgMessageKind>(k)).GetSize());
    EXPECT_EQ(0, NextAutoObjectNumber());
}

// A conversion that one thread uses is never taken by a Scope on another: that Scope is refused
// (told), the other thread's steps then fail, and the user's messages and numbers go on as if it
// were alone. Scopes nest on the user's thread: the conversion is free only when the outermost
// ends, whatever order the threads' Scopes end in, and then another thread may take it.
TEST(ConversionMessages, AConversionAnotherThreadUsesIsNotTaken)
{
    fltest::ConversionMisuseRecorder refused;
    CfgConversion conversion;
    std::vector<long> numbers;
    std::string flushed;
    struct Other {
        bool refused = false;
        long number = -1;
    } whileNested, whileOuter, afterwards;
    // Another thread installs the conversion, draws a number and files a message.
    const auto tryOnOtherThread = [&](Other& other) {
        std::thread([&] {
            CfgConversion::Scope taken(conversion);
            other.refused = taken.Refused();
            other.number = NextAutoObjectNumber();
            AddCfgMessage(CFGMSG_WARNING, "the other thread's");
        }).join();
    };
    {
        CfgConversion::Scope outer(conversion);
        numbers.push_back(NextAutoObjectNumber());
        {
            CfgConversion::Scope inner(conversion);
            EXPECT_FALSE(inner.Refused());
            tryOnOtherThread(whileNested);
            numbers.push_back(NextAutoObjectNumber());
        }
        tryOnOtherThread(whileOuter);
        numbers.push_back(NextAutoObjectNumber());
        AddCfgMessage(CFGMSG_WARNING, "the user's");
        flushed = FlushCfgMessages().Str();
    }
    tryOnOtherThread(afterwards);
    EXPECT_EQ((std::vector<long>{0, 1, 2}), numbers) << "the user's numbers as alone";
    EXPECT_EQ("<!-- WARNING: the user's -->\r\n", flushed);
    for (const Other* other : {&whileNested, &whileOuter}) {
        EXPECT_TRUE(other->refused);
        EXPECT_EQ(0, other->number);
    }
    EXPECT_EQ((std::vector<std::string>{"CfgConversion::Scope", "NextAutoObjectNumber", "AddCfgMessage",
                                        "CfgConversion::Scope", "NextAutoObjectNumber", "AddCfgMessage"}),
              refused.Seen());
    EXPECT_FALSE(afterwards.refused) << "free once the user's outermost Scope ended";
    EXPECT_EQ(3, afterwards.number);
}

// Whether the conversion is free: a Scope on another thread takes it, and after that one on this
// thread (the other thread's id may be one an exited thread had). Neither is refused.
bool TakenInTurn(CfgConversion& conversion)
{
    bool taken[2] = {false, false};
    std::thread([&] {
        const CfgConversion::Scope other(conversion);
        taken[0] = !other.Refused() && CfgConversion::ForUse("TakenInTurn") == &conversion;
    }).join();
    {
        const CfgConversion::Scope mine(conversion);
        taken[1] = !mine.Refused() && CfgConversion::ForUse("TakenInTurn") == &conversion;
    }
    return taken[0] && taken[1];
}

// A caller that keeps a Scope or a Loan on the heap can end them out of order. Each misorder is
// told; the Scopes still open keep what they hold (the worker its step, the inner Scope its
// conversion and sink); and afterwards both conversions are free for other threads, and this
// thread has what it had installed before: never a conversion, or a sink, whose Scope has ended.
TEST(ConversionMessages, MisorderedEndsAreToldAndLeaveNothingHeldOrStale)
{
    using Scope = CfgConversion::Scope;
    using Loan = CfgConversion::Loan;
    fltest::ConversionMisuseRecorder refused;
    CfgConversion* const before = CfgConversion::Installed();
    ASSERT_NE(nullptr, before);
    // A Loan ended before its worker's Scope: the lender stays refused while the worker runs its
    // step, and its Scope, ending before or after the worker's, gives back nothing.
    const auto loanEndsFirst = [&](CfgConversion& conversion, bool lenderEndsMeanwhile) {
        auto lender = std::make_unique<Scope>(conversion);
        auto loan = std::make_unique<Loan>(conversion);
        std::barrier step(2);
        long workerNumber = -1;
        std::thread worker([&] {
            const Scope running(conversion);
            step.arrive_and_wait();   // the worker runs its step
            step.arrive_and_wait();   // the Loan has ended
            workerNumber = NextAutoObjectNumber();
        });
        step.arrive_and_wait();
        loan.reset();
        {
            const Scope later(conversion);
            EXPECT_TRUE(later.Refused()) << "the lender's later Scope";
        }
        if (lenderEndsMeanwhile) {
            lender.reset();
            bool thirdRefused = false;
            std::thread([&] { thirdRefused = Scope(conversion).Refused(); }).join();
            EXPECT_TRUE(thirdRefused) << "still the worker's";
        }
        step.arrive_and_wait();
        worker.join();
        EXPECT_EQ(0, workerNumber) << "the worker's step went on";
        lender.reset();
    };
    const struct {
        const char* what;
        std::function<void(CfgConversion&, CfgConversion&)> run;
        std::vector<std::string> told;
    } rows[] = {
        {"a Loan ended before its worker's Scope, which ends before the lender's",
         [&](CfgConversion& conversion, CfgConversion&) { loanEndsFirst(conversion, false); },
         {"CfgConversion::Loan", "CfgConversion::Scope"}},
        {"a Loan ended before its worker's Scope, the lender's Scope ending meanwhile",
         [&](CfgConversion& conversion, CfgConversion&) { loanEndsFirst(conversion, true); },
         {"CfgConversion::Loan", "CfgConversion::Scope", "CfgConversion::Scope"}},
        {"Scopes of one conversion ended outer first",
         [&](CfgConversion& conversion, CfgConversion&) {
             RecordingSink outerSink, innerSink;
             auto outer = std::make_unique<Scope>(conversion, &outerSink);
             auto inner = std::make_unique<Scope>(conversion, &innerSink);
             outer.reset();
             // A step between the two ends runs in the inner Scope.
             EXPECT_EQ(&conversion, CfgConversion::Installed());
             EXPECT_EQ(0, NextAutoObjectNumber());
             EXPECT_EQ(&innerSink, GetCfgMessageSink());
             inner.reset();
             EXPECT_EQ(nullptr, conversion.GetSink());
         },
         {"CfgConversion::Scope"}},
        {"Scopes of two conversions ended out of order",
         [&](CfgConversion& conversion, CfgConversion& other) {
             auto first = std::make_unique<Scope>(conversion);
             auto second = std::make_unique<Scope>(other);
             first.reset();
             EXPECT_EQ(&other, CfgConversion::Installed());
             EXPECT_EQ(0, NextAutoObjectNumber());
             second.reset();
         },
         {"CfgConversion::Scope"}},
        {"a thread ended with Scopes open, which are deleted on another thread afterwards",
         [&](CfgConversion& conversion, CfgConversion& other) {
             RecordingSink sink;
             std::unique_ptr<Scope> left[2];
             std::thread([&] {
                 left[0] = std::make_unique<Scope>(conversion, &sink);
                 left[1] = std::make_unique<Scope>(other);
             }).join();
             EXPECT_EQ((std::vector<std::string>{"CfgConversion::Scope", "CfgConversion::Scope"}), refused.Seen())
                 << "told when the thread ends";
             EXPECT_EQ(nullptr, conversion.GetSink());
             // They ended with their thread: their deletion here tells nothing more.
             left[0].reset();
             left[1].reset();
         },
         {"CfgConversion::Scope", "CfgConversion::Scope"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        refused.Clear();
        CfgConversion conversion, other;
        row.run(conversion, other);
        EXPECT_EQ(row.told, refused.Seen());
        EXPECT_EQ(before, CfgConversion::Installed());
        refused.Clear();
        EXPECT_TRUE(TakenInTurn(conversion));
        EXPECT_TRUE(TakenInTurn(other));
        EXPECT_EQ(std::vector<std::string>{}, refused.Seen());
        EXPECT_EQ(before, CfgConversion::Installed());
    }
}

// A Scope deleted on another thread than the one it was opened on cannot be taken off its
// thread's stack from there: that is told and the program ends, whether or not the deleting
// thread has a Scope of its own open. The child of a "threadsafe" death test runs this test
// again without the listeners, so it has no conversion installed but the ones made here.
TEST(ConversionMessagesDeathTest, AScopeEndedOnAnotherThreadIsToldAndEndsTheProgram)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const CfgConversionMisuseHandler toStandardError = [](const char* what, const char*) {
        std::fprintf(stderr, "told: %s\n", what);
    };
    for (const bool deleterHasOne : {false, true}) {
        SCOPED_TRACE(deleterHasOne ? "the deleting thread has a Scope open" : "the deleting thread has none");
        EXPECT_DEATH(
            {
                CfgConversion_SetMisuseHandler(toStandardError);
                CfgConversion conversion;
                CfgConversion other;
                auto mine = std::make_unique<CfgConversion::Scope>(conversion);
                std::thread([&] {
                    std::unique_ptr<CfgConversion::Scope> own;
                    if (deleterHasOne) own = std::make_unique<CfgConversion::Scope>(other);
                    mine.reset();
                }).join();
            },
            "told: CfgConversion::Scope");
    }
    GTEST_FLAG_SET(death_test_style, style);
}

// Several threads open Scopes on the heap over their own conversions and one they share, and end
// them in an order a seeded generator picks. After every end each thread has the conversion of its
// innermost open Scope installed (none after the last), may use it exactly when one of its open
// Scopes holds it, and what is told is one refusal for each refused Scope and each end out of
// order; at the end every conversion is free. The threads meet on the shared conversion in any
// order, so which Scopes are refused varies from run to run, but not what the test checks.
TEST(ConversionMessages, ScopesEndedInAnyOrderOnSeveralThreadsLeaveNothingBehind)
{
    fltest::ConversionMisuseRecorder refused;
    constexpr int kThreads = 4, kRounds = 2000;
    CfgConversion shared;
    std::vector<std::array<CfgConversion, 2>> own(kThreads);
    std::atomic<int> expectedTold{0}, faults{0};
    std::barrier start(kThreads);
    const auto run = [&](int me) {
        std::mt19937 random(1234u + unsigned(me));
        start.arrive_and_wait();
        struct Open {
            std::unique_ptr<CfgConversion::Scope> scope;
            CfgConversion* conversion;
        };
        for (int round = 0; round < kRounds; ++round) {
            std::vector<Open> open;
            const int count = 1 + int(random() % 4);
            for (int i = 0; i < count; ++i) {
                const unsigned pick = random() % 3;
                CfgConversion* conversion = pick == 2 ? &shared : &own[size_t(me)][pick];
                open.push_back({std::make_unique<CfgConversion::Scope>(*conversion), conversion});
                if (open.back().scope->Refused()) {
                    ++expectedTold;
                    if (conversion != &shared) ++faults;   // nobody else uses this one
                }
            }
            while (!open.empty()) {
                const size_t end = random() % open.size();
                if (end + 1 != open.size()) ++expectedTold;
                open.erase(open.begin() + std::ptrdiff_t(end));
                CfgConversion* innermost = open.empty() ? nullptr : open.back().conversion;
                if (CfgConversion::Installed() != innermost) ++faults;
                bool held = false;
                for (const Open& o : open) held = held || (o.conversion == innermost && !o.scope->Refused());
                if (held && CfgConversion::ForUse("NextAutoObjectNumber") != innermost) ++faults;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int me = 0; me < kThreads; ++me)
        threads.emplace_back(run, me);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(0, faults.load());
    const std::vector<std::string> seen = refused.Seen();
    EXPECT_EQ(size_t(expectedTold.load()), seen.size());
    EXPECT_EQ(size_t(std::count(seen.begin(), seen.end(), "CfgConversion::Scope")), seen.size());
    refused.Clear();
    EXPECT_TRUE(TakenInTurn(shared));
    for (auto& pair : own)
        for (CfgConversion& conversion : pair)
            EXPECT_TRUE(TakenInTurn(conversion));
    EXPECT_EQ(std::vector<std::string>{}, refused.Seen());
}

}  // namespace
