// PIPES: limits blocks, precedences, grouping, names, and the pipe accessor pair.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/sections/CfgPipes.h"

namespace {

using cfgtest::Parse;

// Marks a limit that was not set. A real rate may not be stored with this value, so rates that
// overflow are held at kAll - 1.
constexpr uint32_t kAll = 0xFFFFFFFFu;

class CfgPipesTest : public ::testing::Test {
protected:
    void TearDown() override { Cfg_Cleanup(); }
    static cfgtest::Parsed Pipes(const std::string& lines) { return Parse("PIPES\r\n" + lines + "END\r\n"); }
};

// Entry index of a precedence.
constexpr int Prec(int p) { return p + 1; }

// A limits block first picks its targets and then sets values on them. With no selector, or with a
// list that leaves no precedence from 0 to 7, the value goes to the totals in entry 0.
TEST_F(CfgPipesTest, LimitsGoToTheTotalsOrTheListedPrecedences) {
    // Bit rates are stored in bytes per second: 2000 kbps is 2000 x 125 = 250000, and bps is
    // divided by 8 and rounded down, so 100 gives 12 and 7 gives 0. 40000 mbps would be
    // 5000000000, beyond 32 bits, and is held at kAll - 1, while 34359 mbps still fits. In the
    // list 9,5,2 the 9 is dropped. A later selector replaces an earlier one, as in "prec 2
    // totals".
    const struct {
        const char* block;
        std::vector<int> entries;  // entries that receive the value; all others stay unset
        int field;                 // 0 bytes, 1 packets, 2 connections
        uint32_t value;
    } cases[] = {
        {"{ totals kbps 2000 }", {0}, 0, 250000},
        {"{ total kbps 64 }", {0}, 0, 8000},
        {"{ TOTAL KBPS 64 }", {0}, 0, 8000},
        {"{ prec 1,3-4 mbps 10 }", {Prec(1), Prec(3), Prec(4)}, 0, 1250000},
        {"{ prec 9,5,2 kbps 8 }", {Prec(2), Prec(5)}, 0, 1000},
        {"{ precedences 0-7 pps 5 }", {1, 2, 3, 4, 5, 6, 7, 8}, 1, 5},
        {"{ precs 7 conns 40 }", {Prec(7)}, 2, 40},
        {"{ prece 010 pps 3 }", {0}, 1, 3},  // octal 8: no precedence left, so the totals
        {"{ prec 0x6 pps 3 }", {Prec(6)}, 1, 3},
        {"{ prec 2 totals kpps 4 }", {0}, 1, 4000},
        {"{ mbps 40000 }", {0}, 0, kAll - 1},  // saturated: apart from "no limit"
        {"{ kpps 4294968 }", {0}, 1, kAll - 1},
        {"{ bps 100 }", {0}, 0, 12},
        {"{ bps 7 }", {0}, 0, 0},
        {"{ mbps 34359 }", {0}, 0, 4294875000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        auto parsed = Pipes(std::string("NAME p LIMITS ") + c.block + "\r\n");
        ASSERT_EQ(parsed.ok, 1) << parsed.output;
        const CfgPipe* pipe = Cfg_FindPipe("p");
        ASSERT_NE(pipe, nullptr);
        // All nine entries and their three fields are compared, so a value that lands in an extra
        // entry fails just as a missing one does.
        for (int i = 0; i < 9; ++i) {
            bool listed = false;
            for (int e : c.entries) listed |= e == i;
            const uint32_t fields[3] = {pipe->limits[i].bytesPerSecond, pipe->limits[i].packetsPerSecond,
                                        pipe->limits[i].connections};
            for (int f = 0; f < 3; ++f) {
                EXPECT_EQ(fields[f], listed && f == c.field ? c.value : kAll) << "entry " << i << " field " << f;
            }
            EXPECT_EQ(pipe->userLimits[i].bytesPerSecond, kAll);
        }
        Cfg_Cleanup();
    }
}

// One line defines one pipe, and NAME may stand anywhere in it. The shortened words lim, USERLIM,
// PREC and dyn are accepted.
TEST_F(CfgPipesTest, WordsComeInAnyOrderWithTheirShortForms) {
    auto parsed = Pipes("NAME std LIMITS { totals kbps 2000 pps 500 }\r\n"
                        "USERLIM { conns 9 } lim { kbps 1 } NAME Two PREC { def 3 max 6 min 1 } dyn { x } "
                        "GROUPING { PER srcip }\r\n"
                        "REM GROUPING { NETSIZE 40 PER dstnet } NAME three\r\n"
                        "NAME four GROUPING { PER srcif }\r\n"
                        "NAME five GROUPING { PER destinationif NETSIZE 8 }\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // The local variable does not hide the namespace, because a name in front of :: is looked up
    // without regard to variables.
    const CfgPipe* std = Cfg_FindPipe("STD");
    ASSERT_NE(std, nullptr);
    EXPECT_EQ(std->limits[0].bytesPerSecond, 250000u);
    EXPECT_EQ(std->limits[0].packetsPerSecond, 500u);
    EXPECT_EQ(std->limits[0].connections, kAll);
    EXPECT_EQ(std->grouping, 0);
    // Without a GROUPING block the net size stays 0. As soon as there is one, it defaults to 24,
    // as pipe two shows.
    EXPECT_EQ(std->netSize, 0);
    EXPECT_EQ(std->minPrecedence, 0);
    EXPECT_EQ(std->defPrecedence, 0);
    EXPECT_EQ(std->maxPrecedence, 7);
    EXPECT_EQ(std->dynamic, 0u);
    EXPECT_EQ(std->line, 2);
    EXPECT_EQ(std->disabled, 0);

    const CfgPipe* two = Cfg_FindPipe("two");
    ASSERT_NE(two, nullptr);
    EXPECT_STREQ(two->name, "Two");
    EXPECT_EQ(two->userLimits[0].connections, 9u);
    EXPECT_EQ(two->limits[0].bytesPerSecond, 125u);
    EXPECT_EQ(two->minPrecedence, 1);
    EXPECT_EQ(two->defPrecedence, 3);
    EXPECT_EQ(two->maxPrecedence, 6);
    EXPECT_EQ(two->dynamic, 1u);
    EXPECT_EQ(two->grouping, 2);
    EXPECT_EQ(two->netSize, 24);

    const CfgPipe* three = Cfg_FindPipe("three");
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->grouping, 6);
    // NETSIZE 40 is brought down to 32. It also stands before PER here, so neither word resets the
    // other.
    EXPECT_EQ(three->netSize, 32);
    // REM keeps the pipe, marked as disabled. It can still be found by name and is included in the
    // count of five.
    EXPECT_EQ(three->disabled, 1);
    EXPECT_EQ(three->line, 4);
    EXPECT_EQ(Cfg_FindPipe("four")->grouping, 7);
    EXPECT_EQ(Cfg_FindPipe("five")->grouping, 8);
    EXPECT_EQ(Cfg_FindPipe("five")->netSize, 8);
    EXPECT_EQ(Cfg_FindPipe(""), nullptr);
    EXPECT_EQ(Cfg_FindPipe("nosuch"), nullptr);
    EXPECT_STREQ(Cfg_PipeName(three), "three");
    EXPECT_EQ(Cfg_GetPipeCount(), 5u);
}

TEST_F(CfgPipesTest, GroupingWordsAndTheirShortestForms) {
    // Port, ip and net words have to be complete, so srcpor is refused. The interface words may be
    // cut anywhere from "if" up to "iface": srcif, srcifa and srciface pass, while srci is too
    // short and srcifaces too long.
    const struct {
        const char* word;
        int grouping;  // 0: not a grouping word (warning, grouping unchanged)
    } cases[] = {
        {"sourceport", 1}, {"SRCPORT", 1}, {"sourceip", 2}, {"srcip", 2}, {"sourcenet", 3}, {"srcnet", 3},
        {"destport", 4}, {"destinationport", 4}, {"dstport", 4}, {"destip", 5}, {"destinationip", 5},
        {"dstip", 5}, {"destnet", 6}, {"destinationnet", 6}, {"dstnet", 6}, {"srcif", 7}, {"srcifa", 7},
        {"srciface", 7}, {"srci", 0}, {"srcifaces", 0}, {"sourceif", 7}, {"sourcei", 0}, {"destif", 8},
        {"desti", 0}, {"destinationif", 8}, {"destinationi", 0}, {"dstif", 8}, {"dsti", 0}, {"srcpor", 0},
        {"port", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        auto parsed = Pipes(std::string("NAME p GROUPING { PER ") + c.word + " }\r\n");
        ASSERT_EQ(parsed.ok, 1) << parsed.output;
        EXPECT_EQ(Cfg_FindPipe("p")->grouping, c.grouping);
        // The size defaults to 24 even when the grouping word is unknown, since the block itself
        // was read.
        EXPECT_EQ(Cfg_FindPipe("p")->netSize, 24);
        bool warned = parsed.output.find(std::string("(S676) line 2 section 'PIPES':\r\n  - Unknown pipe user "
                                                     "grouping type \"") +
                                         c.word + "\"") != std::string::npos;
        // Works in both directions: an unknown word has to warn, and a known one must not.
        EXPECT_EQ(warned, c.grouping == 0) << parsed.output;
        Cfg_Cleanup();
    }
}

TEST_F(CfgPipesTest, PrecedenceWarningsKeepTheValues) {
    // The three comparisons are independent, so one block can draw two warnings. With min 5 and
    // max 2 the default stays 0: 5 > 2 gives 703 and 0 < 5 gives 706. Setting def to 5 as well
    // removes 706 but brings 709, as 5 > 2. The row with 65535 shows that equal values pass, and
    // that a number above 7 is not refused in itself.
    const struct {
        const char* block;
        std::vector<int> sites;
        const char* message;
    } cases[] = {
        {"{ min 5 max 2 }", {703, 706}, "Pipe minimum precedence (5) higher than pipe maximum precedence (2)?"},
        {"{ min 5 def 5 max 2 }", {703, 709}, "Pipe default precedence (5) higher than pipe maximum precedence (2)?"},
        {"{ min 3 }", {706}, "Pipe default precedence (0) lower than pipe minimum precedence (3)?"},
        {"{ def 9 }", {709}, "Pipe default precedence (9) higher than pipe maximum precedence (7)?"},
        {"{ min 65535 def 65535 max 65535 }", {}, nullptr},
        {"{ }", {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        auto parsed = Pipes(std::string("NAME p PRECEDENCE ") + c.block + "\r\n");
        ASSERT_EQ(parsed.ok, 1) << parsed.output;
        // Sites that are not listed must be absent, so a superfluous warning fails the case too.
        for (int site : {703, 706, 709}) {
            bool listed = false;
            for (int s : c.sites) listed |= s == site;
            EXPECT_EQ(parsed.output.find("(S" + std::to_string(site) + ") line 2 section 'PIPES'") != std::string::npos,
                      listed)
                << site << "\n"
                << parsed.output;
        }
        if (c.message) {
            EXPECT_NE(parsed.output.find(c.message), std::string::npos) << parsed.output;
        }
        ASSERT_NE(Cfg_FindPipe("p"), nullptr);
        Cfg_Cleanup();
    }
    // The contradictory values are stored as written, neither swapped nor clamped.
    auto parsed = Pipes("NAME p PREC { min 5 max 2 }\r\n");
    EXPECT_EQ(Cfg_FindPipe("p")->minPrecedence, 5);
    EXPECT_EQ(Cfg_FindPipe("p")->maxPrecedence, 2);
}

TEST_F(CfgPipesTest, WarningsThatSkipAWord) {
    // Both oddities only warn. Reading goes on with the word after furlongs, so the pps value
    // behind it still arrives, and the pipe is created under the reserved name.
    auto parsed = Pipes("NAME ALL LIMITS { kbps 8 furlongs pps 2 }\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_NE(parsed.output.find("(S640) line 2 section 'PIPES':\r\n  - 'ALL' is a reserved word"), std::string::npos)
        << parsed.output;
    EXPECT_NE(parsed.output.find("(S384) line 2 section 'PIPES':\r\n  - Unknown pipe limit name \"furlongs\"; ignoring"),
              std::string::npos)
        << parsed.output;
    ASSERT_NE(Cfg_FindPipe("all"), nullptr);
    EXPECT_EQ(Cfg_FindPipe("all")->limits[0].bytesPerSecond, 1000u);
    EXPECT_EQ(Cfg_FindPipe("all")->limits[0].packetsPerSecond, 2u);
}

TEST_F(CfgPipesTest, BadLinesFailWithTheirCheckSite) {
    // The sites tell apart where a number was being read: 345 for bit rates, 361 for packet rates
    // and 373 for connections. In "prec kbps 8" the word kbps is taken as the precedence list and
    // refused. 4294967296 is one more than 32 bits can hold. LI is shorter than the accepted lim,
    // and a line without NAME fails although its limits are valid.
    const struct {
        const char* line;
        int site;
        const char* message;
    } cases[] = {
        {"NAME p LIMITS kbps 8", 319, "Expected braced section"},
        {"NAME p USERLIMITS", 319, "Expected braced section"},
        {"NAME p LIMITS { prec kbps 8 }", 336, "Expected comma-separated list of precedence ranges"},
        {"NAME p LIMITS { prec }", 336, "Expected comma-separated list of precedence ranges"},
        {"NAME p LIMITS { kbps }", 345, "Unexpected end of line"},
        {"NAME p LIMITS { mbps fast }", 345, "Expected numerical value"},
        {"NAME p LIMITS { bps 4294967296 }", 345, "Expected numerical value"},
        {"NAME p LIMITS { kpps 1x }", 361, "Expected numerical value"},
        {"NAME p LIMITS { conns }", 373, "Unexpected end of line"},
        {"NAME p PREC min 1", 605, "Expected braced section"},
        {"NAME p PREC { min }", 612, "Unexpected end of line"},
        {"NAME p PREC { def 65536 }", 614, "Expected numerical 16-bit value"},
        {"NAME p PREC { max -1 }", 616, "Expected numerical 16-bit value"},
        {"NAME p PREC { minimum 1 }", 618, "Unknown pipes precedence parameter"},
        {"NAME p DYNAMIC", 630, "Expected braced section"},
        {"NAME", 637, "Unexpected end of line"},
        {"NAME p GROUPING PER srcip", 650, "Expected braced section"},
        {"NAME p GROUPING { PER }", 658, "Unexpected end of line"},
        {"NAME p GROUPING { NETSIZE }", 681, "Unexpected end of line"},
        {"NAME p GROUPING { NETSIZE big }", 681, "Expected numerical value"},
        {"NAME p GROUPING { BY srcip }", 688, "Unknown pipes grouping parameter"},
        {"NAME p LI { kbps 1 }", 693, "Unknown pipes parameter"},
        {"NAMES p", 693, "Unknown pipes parameter"},
        {"LIMITS { kbps 1 }", 712, "Pipe definition was not given a name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto parsed = Pipes(std::string(c.line) + "\r\n");
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find("CFG ERROR (S" + std::to_string(c.site) + ") line 2 section 'PIPES'\r\n  - " +
                                     c.message),
                  std::string::npos)
            << parsed.output;
        // A line that fails leaves no half-built pipe in the store.
        EXPECT_EQ(Cfg_GetPipeCount(), 0u);
        Cfg_Cleanup();
    }
    // Names collide without regard to case. The message quotes the spelling of the second line,
    // where the error is raised.
    auto parsed = Pipes("NAME std\r\nNAME STD\r\n");
    EXPECT_EQ(parsed.ok, 0);
    EXPECT_NE(parsed.output.find("CFG ERROR (S642) line 3 section 'PIPES'\r\n  - Name 'STD' collides with previously "
                                 "defined pipe"),
              std::string::npos)
        << parsed.output;
}

// A network object and a pipe may both be called web, since the collision check for pipes looks at
// pipes only.
TEST_F(CfgPipesTest, PipeNamesStayOutsideTheSharedNameSpace) {
    auto parsed = Parse("NETOBJECTS\r\nweb 10.0.0.1\r\nEND\r\nPIPES\r\nNAME web\r\nEND\r\n");
    EXPECT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_NE(Cfg_FindPipe("web"), nullptr);
}

TEST(CfgPipeLimits, SaturatingMultiplication) {
    // The pairs sit on both sides of the 32-bit limit. 65536 x 65535 is 4294901760 and fits, while
    // one more step reaches 2^32 and is capped. 34360 x 125000 = 4295000000 is just too large. A
    // true product of kAll looks the same as a capped one.
    const struct {
        uint32_t a, b, product;
    } cases[] = {
        {0, kAll, 0},          {1, kAll, kAll},           {65536, 65535, 0xFFFF0000u},
        {65536, 65536, kAll},  {34359, 125000, 4294875000u}, {34360, 125000, kAll},
    };
    for (const auto& c : cases) EXPECT_EQ(Cfg_SaturatingMul(c.a, c.b), c.product) << c.a << " x " << c.b;
}

// A rate given at or above the "no limit" value, or stored saturated, arrives below it with
// its saturated bit: it used to arrive as "no limit", and the pipe lost its limit.
TEST(CfgPipeLimits, ExportDividesBytesBy125AndFlagsWhatItCannotCarry) {
    // Entry 0 holds the totals and 1 to 8 the precedences. The three values of an entry are bytes
    // per second, packets per second and connections.
    CfgPipeLimit limits[9];
    for (auto& l : limits) l = {kAll, kAll, kAll};
    limits[0] = {125000, 500, 7};
    limits[3] = {0xF0000000u, 1, 1};
    limits[4] = {0xEFFFFFFFu, 0, 0};
    limits[5] = {kAll - 1, 0xF0000000u, 0};
    limits[8] = {124, kAll, 0};
    CfgPipeLimitsRec block;
    // Filled with a pattern first, so a field that the export forgets to write shows up as a wrong
    // value and not as a lucky zero.
    std::memset(&block, 0x5A, sizeof block);
    Cfg_ExportPipeLimits(&block, limits);
    // Bytes per second divided by 125 give kbps, rounded down: 125000 becomes 1000 and 124 becomes
    // 0. An unset bit rate leaves as 0xF0000000 and not as kAll, whereas an unset packet rate
    // keeps kAll.
    const uint32_t bits[9] = {1000, 0xF0000000u, 0xF0000000u, 0xF0000000u / 125, 0xEFFFFFFFu / 125,
                              (kAll - 1) / 125, 0xF0000000u, 0xF0000000u, 0};
    const uint32_t packets[9] = {500, kAll, kAll, 1, 0, 0xEFFFFFFFu, kAll, kAll, kAll};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(block.bitRates[i], bits[i]) << i;
        EXPECT_EQ(block.packetRates[i], packets[i]) << i;
    }
    // Bits 0 to 8 flag packet rates and bits 9 to 17 flag bit rates, by entry. Entry 5 sets both.
    // Entry 3 holds 0xF0000000 bytes but is not flagged, because the division brings it well below
    // the marker.
    EXPECT_EQ(block.saturated, (1u << 5) | (1u << (9 + 5)));
}

TEST_F(CfgPipesTest, RatesBeyondTheStoreArriveSaturatedNotUnlimited) {
    auto parsed = Pipes("NAME a LIMITS { total kbps 32212254 }\r\n"
                        "NAME b LIMITS { total kbps 2147483647 prec 2 pps 4294967295 }\r\n"
                        "NAME c USERLIMITS { total kbps 3000000000 }\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    CfgOrigin origin;
    CfgPipeRec rec;
    ASSERT_EQ(Cfg_GetPipe(&origin, &rec, 0), 1);
    // 32212254 x 125 = 4026531750 fits in 32 bits, so the rate comes back unchanged and without a
    // flag.
    EXPECT_EQ(rec.limits.bitRates[0], 32212254u);
    EXPECT_EQ(rec.limits.saturated, 0u);
    ASSERT_EQ(Cfg_GetPipe(&origin, &rec, 1), 1);
    EXPECT_EQ(rec.limits.bitRates[0], (kAll - 1) / 125);
    // Precedence 2 is entry 3. The given 4294967295 equals the marker for "no limit", so it is
    // delivered as the highest value below 0xF0000000, with bit 3 set.
    EXPECT_EQ(rec.limits.packetRates[3], 0xEFFFFFFFu);
    EXPECT_EQ(rec.limits.saturated, (1u << 9) | (1u << 3));
    ASSERT_EQ(Cfg_GetPipe(&origin, &rec, 2), 1);
    EXPECT_EQ(rec.userLimits.bitRates[0], (kAll - 1) / 125);
    EXPECT_EQ(rec.userLimits.saturated, 1u << 9);
    // The user limits and the pipe limits are exported as separate blocks: a saturated user limit
    // leaves the unset pipe limit as it was.
    EXPECT_EQ(rec.limits.bitRates[0], 0xF0000000u);
}

TEST_F(CfgPipesTest, AccessorExportsTexts) {
    auto parsed = Pipes("NAME a LIMITS { totals kbps 1000 }\r\n"
                        "REM NAME b GROUPING { PER srcnet } PREC { min 1 def 2 max 3 } USERLIMITS { prec 0 pps 9 }\r\n"
                        "NAME c GROUPING { PER dstip NETSIZE 16 } DYNAMIC { }\r\n"
                        "NAME d GROUPING { PER destnet NETSIZE 99 }\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    ASSERT_EQ(Cfg_GetPipeCount(), 4u);
    CfgOrigin origin;
    CfgPipeRec rec;
    ASSERT_EQ(Cfg_GetPipe(&origin, &rec, 0), 1);
    EXPECT_STREQ(rec.name, "a");
    EXPECT_STREQ(rec.minPrecedence, "0");
    EXPECT_STREQ(rec.defPrecedence, "0");
    EXPECT_STREQ(rec.maxPrecedence, "7");
    EXPECT_STREQ(rec.grouping, "None");
    EXPECT_STREQ(rec.netSize, "");
    // Three states come out: -1 for this pipe without GROUPING, 0 for b, which has GROUPING but no
    // DYNAMIC, and 1 for c, which has both.
    EXPECT_EQ(rec.dynamicBalancing, -1);
    EXPECT_EQ(rec.limits.bitRates[0], 1000u);
    EXPECT_EQ(rec.limits.packetRates[0], kAll);
    for (int i = 1; i < 9; ++i) EXPECT_EQ(rec.limits.bitRates[i], 0xF0000000u) << i;
    EXPECT_EQ(origin.line, 2);
    EXPECT_EQ(origin.disabled, 0);

    ASSERT_EQ(Cfg_GetPipe(&origin, &rec, 1), 1);
    EXPECT_STREQ(rec.grouping, "Per SrcNet");
    EXPECT_STREQ(rec.netSize, "24");
    EXPECT_STREQ(rec.minPrecedence, "1");
    EXPECT_STREQ(rec.defPrecedence, "2");
    EXPECT_STREQ(rec.maxPrecedence, "3");
    EXPECT_EQ(rec.dynamicBalancing, 0);
    // Precedence 0 is entry 1, so the totals in entry 0 remain unset.
    EXPECT_EQ(rec.userLimits.packetRates[1], 9u);
    EXPECT_EQ(rec.userLimits.packetRates[0], kAll);
    EXPECT_EQ(origin.disabled, 1);

    ASSERT_EQ(Cfg_GetPipe(&origin, &rec, 2), 1);
    EXPECT_STREQ(rec.grouping, "Per DestIP");
    EXPECT_STREQ(rec.netSize, "");  // only the net groupings show it
    EXPECT_EQ(rec.dynamicBalancing, 1);

    ASSERT_EQ(Cfg_GetPipe(&origin, &rec, 3), 1);
    EXPECT_STREQ(rec.grouping, "Per DestNet");
    // NETSIZE 99 is limited to 32 before it is turned into text.
    EXPECT_STREQ(rec.netSize, "32");

    std::memset(&rec, 0x5A, sizeof rec);
    // Four pipes make 0 to 3 the valid indexes, so 4 is the first one to be refused.
    EXPECT_EQ(Cfg_GetPipe(&origin, &rec, 4), 0);
    EXPECT_EQ(rec.name[0], 0x5A);  // the index is tested before anything is zeroed
    // A null origin is refused with 0, even though the index is valid.
    EXPECT_EQ(Cfg_GetPipe(nullptr, &rec, 0), 0);
}

}  // namespace
