// LINKMON and PINGMON groups: defaults, options, host expansion and the accessor pair.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "tests/support/TestSupport.h"

namespace {

using cfgtest::Parse;

// Parsed groups stay in the parser's stores after Parse returns, so TearDown empties them before
// the next test counts its records from index 0.
class CfgLinkMonTest : public ::testing::Test {
protected:
    void TearDown() override { Cfg_Cleanup(); }
    // A caller that wants the line number or the disabled flag passes its own origin; otherwise a
    // local one receives them and is dropped.
    static CfgLinkMonRec Rec(uint32_t index, CfgOrigin* origin = nullptr) {
        CfgOrigin o;
        CfgLinkMonRec rec;
        EXPECT_EQ(Cfg_GetLinkMon(origin ? origin : &o, &rec, index), 1);
        return rec;
    }
};

TEST_F(CfgLinkMonTest, BothSectionsFillOneListWithTheirDefaultsAndOptions) {
    auto parsed = Parse("LINKMON\r\n"
                        "GROUP 10.0.0.1, 10.0.0.2\r\n"
                        "REM GROUP 10.0.1.1 LOSSBEFOREDOWN 0 PINGINTERVAL 9 ACTION HAFAILOVER PBRTABLE Main\r\n"
                        "END\r\n"
                        "PINGMON\r\n"
                        "GROUP 10.0.2.0 - 10.0.2.15 PINGINTERVAL 10 INITGRACEPERIOD 5 USESHAREDIP "
                        "ACTION HAFAILOVER_RECONFIGURE\r\n"
                        "GROUP 10.0.3.0 - 10.0.3.16\r\n"
                        "END\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    ASSERT_EQ(Cfg_GetLinkMonCount(), 4u);
    CfgOrigin origin;
    CfgLinkMonRec first = Rec(0, &origin);
    EXPECT_STREQ(first.hosts, "10.0.0.1, 10.0.0.2");
    EXPECT_EQ(first.initGracePeriod, 45u);
    EXPECT_EQ(first.lossBeforeDown, 7u);
    EXPECT_EQ(first.pingInterval, 250u);
    EXPECT_EQ(first.action, 1);
    EXPECT_EQ(first.routingTable, nullptr);
    CfgLinkMonRec second = Rec(1, &origin);
    // REM does not drop the group: it keeps its place in the list and is only marked as disabled.
    EXPECT_EQ(origin.disabled, 1);
    // LOSSBEFOREDOWN 0 comes back as 1. PINGINTERVAL 9 falls back to the default of 250, while the
    // 10 in the next group is kept, so 10 is the lowest interval taken as written.
    EXPECT_EQ(second.lossBeforeDown, 1u);
    EXPECT_EQ(second.pingInterval, 250u);
    EXPECT_EQ(second.action, 2);
    EXPECT_EQ(second.routingTable, nullptr) << "the main table's name is empty";
    EXPECT_NE(parsed.output.find("(S340) line 3 section 'LINKMON':\r\n  - Configured PINGINTERVAL 9 ms is too low, "
                                 "using default value 250 ms instead"),
              std::string::npos)
        << parsed.output;
    CfgLinkMonRec third = Rec(2, &origin);
    EXPECT_EQ(origin.line, 6);
    EXPECT_EQ(third.pingInterval, 10u);
    EXPECT_EQ(third.initGracePeriod, 5u);
    EXPECT_EQ(third.useSharedIp, 1);
    EXPECT_EQ(third.action, 3);
    EXPECT_NE(parsed.output.find("(S322) line 6 section 'PINGMON':\r\n  - 'USESHAREDIP' makes no sense for non-HA. "
                                 "Ignoring."),
              std::string::npos);
    // Seventeen addresses: a warning, and the group is kept without hosts.
    EXPECT_NE(parsed.output.find("(S141) line 7 section 'PINGMON':\r\n  - Too many hosts in linkmon group; limit is "
                                 "16. Ignoring this group."),
              std::string::npos);
    EXPECT_STREQ(Rec(3).hosts, "10.0.3.0 - 10.0.3.16");
}

// The first range spans 2^32 addresses, a count that wraps to 0 in 32 bits, and the second group
// sits on the last address, where adding one wraps as well. Both lines must still leave a record.
TEST_F(CfgLinkMonTest, ABroadRangeIsRefusedWithoutBeingWalked) {
    auto parsed = Parse("LINKMON\r\nGROUP 0.0.0.0 - 255.255.255.255\r\nGROUP 255.255.255.255\r\nEND\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(Cfg_GetLinkMonCount(), 2u);
}

TEST_F(CfgLinkMonTest, BadLinesFailWithTheirCheckSite) {
    const struct {
        const char* line;
        int site;
        const char* message;
    } cases[] = {
        {"HOSTS 10.0.0.1", 388, "Unknown directive in linkmon section"},
        {"GROUP 10.0.0.1 TIMEOUT 5", 379, "Unknown linkmon group directive"},
        {"GROUP 10.0.0.1 PBRTABLE isp", 365, "Unknown routing table \"isp\" specified."},
        {"GROUP 10.0.0.1 PBRTABLE", 363, "Unexpected end of line"},
        {"GROUP 10.0.0.1 ACTION REBOOT", 358, "Unknown linkmon action specified"},
        {"GROUP 10.0.0.1 ACTION", 349, "Unexpected end of line"},
        {"GROUP 10.0.0.1 INITGRACEPERIOD soon", 326, "Expected numerical value"},
        {"GROUP 10.0.0.1 LOSSBEFOREDOWN", 330, "Unexpected end of line"},
        {"GROUP 10.0.0.1 PINGINTERVAL x", 336, "Expected numerical value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto parsed = Parse(std::string("LINKMON\r\n") + c.line + "\r\nEND\r\n");
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find("CFG ERROR (S" + std::to_string(c.site) + ") line 2 section 'LINKMON'\r\n  - " +
                                     c.message),
                  std::string::npos)
            << parsed.output;
        // TearDown runs once after the whole loop, so each case clears the stores for the next one
        // itself.
        Cfg_Cleanup();
    }
}

// Generated groups of ranges, counted by python3's ipaddress: 16 addresses or fewer are kept,
// more leave the group without hosts and warn.
TEST_F(CfgLinkMonTest, HostCountsAgreeWithPython) {
    // The fixed seed gives the same 200 groups on each run, so a failure can be repeated.
    std::mt19937 rng(33);
    std::vector<std::string> groups;
    std::string input;
    for (int i = 0; i < 200; ++i) {
        std::string group;
        int ranges = 1 + int(rng() % 3);
        for (int r = 0; r < ranges; ++r) {
            // The mask keeps the last octet at 0, giving bases of the form 10.x.y.0. With size at
            // most 11, base + size ends in .11 or less and never carries into the next octet.
            uint32_t base = 0x0A000000u | (rng() & 0xFFFF00u);
            // A size of 0 is written as a single address, and any other size as a range of size +
            // 1 addresses. One range thus holds at most 12, so only groups of two or three can
            // pass 16.
            uint32_t size = rng() % 12;
            auto text = [](uint32_t a) {
                return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." +
                       std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255);
            };
            if (!group.empty()) group += ", ";
            group += size ? text(base) + " - " + text(base + size) : text(base);
        }
        groups.push_back(group);
        input += group + "\n";
    }
    // The script splits on the same ", " and " - " that the loop above writes. For a single
    // address both ends are the same element, which counts as 1. Overlapping ranges are summed,
    // not merged.
    auto peer = fltest::RunPython(
        "import sys, ipaddress\n"
        "for line in sys.stdin:\n"
        "    n = 0\n"
        "    for part in line.strip().split(', '):\n"
        "        ends = [ipaddress.IPv4Address(p.strip()) for p in part.split(' - ')]\n"
        "        n += int(ends[-1]) - int(ends[0]) + 1\n"
        "    print(1 if n > 16 else 0)\n",
        {}, input);
    ASSERT_EQ(peer.exitCode, 0) << peer.err;
    std::istringstream answers(peer.out);
    std::string text = "LINKMON\r\n";
    for (const std::string& g : groups) text += "GROUP " + g + "\r\n";
    text += "END\r\n";
    auto parsed = Parse(text);
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    int tooMany = 0;
    // The answers come in group order, but only their total is compared with the parser's output.
    for (size_t i = 0; i < groups.size(); ++i) {
        int over = 0;
        answers >> over;
        tooMany += over;
    }
    size_t warnings = 0;
    for (size_t at = parsed.output.find("Too many hosts"); at != std::string::npos;
         at = parsed.output.find("Too many hosts", at + 1)) {
        ++warnings;
    }
    // At most five warnings are printed; the summary counts the rest.
    EXPECT_EQ(int(warnings), tooMany < 5 ? tooMany : 5);
    if (tooMany > 5) {
        // "there w" fits both "there was" and "there were". With 8 groups over the limit, five
        // warnings are printed and the summary must say "3 more warning".
        EXPECT_NE(parsed.output.find("there w"), std::string::npos);
        EXPECT_NE(parsed.output.find(std::to_string(tooMany - 5) + " more warning"), std::string::npos) << parsed.output;
    }
}

}  // namespace
