/*
 * Checks the name rules and the address range reader by calling them directly, without parsing a
 * configuration. The name checks report through a CfgParseCtx that must start zeroed: errors land
 * in its fields, while a warning leaves its text in the captured output and its number in
 * checkSite. The range reader works on a cursor owned by the caller.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cfgparser/CfgParser.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgReport.h"

namespace {

TEST(CfgReservedWords, AreFoundInAnyCaseAcrossTheWholeTable) {
    for (const char* word : {"*", ".", "<core>", "ACCEPT", "All", "xlog", "usercert",
                             "sa_per_protocol", "Aggressive_Mode", "via", "tcp"}) {
        EXPECT_EQ(Cfg_IsReservedWord(word), 1) << word;
    }
    // Near misses: acceptx extends a reserved word, x merely begins one, and in ASCII order !
    // comes before all the words above and zzz after them.
    for (const char* word : {"lan", "", "acceptx", "x", "allow-all", "zzz", "!"}) {
        EXPECT_EQ(Cfg_IsReservedWord(word), 0) << word;
    }
    std::string longWord(64, 'a');
    EXPECT_EQ(Cfg_IsReservedWord(longWord.c_str()), 0);
    EXPECT_EQ(Cfg_IsReservedWord(nullptr), 0);
}

struct NameCase {
    const char* name;
    int32_t result;
    int32_t checkSite;  // of the error or warning; 0 for none
    const char* message;
};

TEST(CfgCheckName, AppliesTheNameRules) {
    const NameCase cases[] = {
        {"Lan-1.x_y", 1, 0, ""},
        {"ANY", 1, 841, "'ANY' is a reserved word"},
        {"default", 1, 841, "'default' is a reserved word"},
        {"tcp", 1, 841, "'tcp' is a reserved word"},
        {"1abc", 0, 823, "Names have to begin with a letter"},
        {"_abc", 0, 823, "Names have to begin with a letter"},
        {"a/b", 0, 837, "Invalid character '/' in name"},
        {"caf\xE9", 0, 837, "Invalid character '\xE9' in name"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        char name[32];
        // The buffer is writable because the check takes a char pointer; a case name must fit in
        // 32 bytes with its terminator.
        std::strcpy(name, c.name);
        CfgParseCtx ctx = {};
        // The returned text is dropped: the call is there to clear output left by an earlier case,
        // so that out holds this check's messages.
        Cfg_TakeOutput();
        Cfg_SetCapture(1);
        Cfg_ResetWarnings();
        EXPECT_EQ(Cfg_CheckName(name, &ctx), c.result);
        std::string out = Cfg_TakeOutput();
        Cfg_ResetWarnings();
        EXPECT_EQ(ctx.checkSite, c.checkSite);
        if (c.result == 0) {
            EXPECT_EQ(ctx.errorSet, 1);
            // The error points at the start of the name, even for a/b, where the bad character is
            // the second one.
            EXPECT_EQ(ctx.errorPos, name);
            EXPECT_STREQ(ctx.message, c.message);
        } else {
            EXPECT_EQ(ctx.errorSet, 0);
            // An empty message is found in any text, so for Lan-1.x_y it is the checkSite of 0
            // that shows no warning was given.
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
        }
    }
}

TEST(CfgCheckName, NewNamesAreFreeWhileNoNamedStoreExists) {
    CfgParseCtx ctx = {};
    char name[] = "gw1";
    EXPECT_EQ(Cfg_FindNameOwner(name), nullptr);
    EXPECT_EQ(Cfg_CheckNewName(name, nullptr, &ctx), 1);
    char bad[] = "9gw";
    // The new-name check applies the plain name rules as well: a leading digit fails with the same
    // 823 as in Cfg_CheckName.
    EXPECT_EQ(Cfg_CheckNewName(bad, nullptr, &ctx), 0);
    EXPECT_EQ(ctx.checkSite, 823);
}

TEST(CfgAddressWords, NextAddrRangeMovesOnlyOnSuccess) {
    char text[] = "10.0.0.1 - 10.0.0.5 rest";
    char* cursor = text;
    IpRange range = {};
    ASSERT_EQ(Cfg_NextAddrRange(&cursor, &range), 1);
    EXPECT_EQ(Ip_ToHost(range.first), 0x0a000001u);
    EXPECT_EQ(Ip_ToHost(range.last), 0x0a000005u);
    // The cursor stops right behind the range and leaves the following space for the next reader.
    EXPECT_STREQ(cursor, " rest");

    char name[] = "lan_net rest";  // no network object is known by that name
    cursor = name;
    EXPECT_EQ(Cfg_NextAddrRange(&cursor, &range), 0);
    EXPECT_EQ(cursor, name);
}

}  // namespace
