// Host records the real parser never makes (addresses, services and schedules the model
// cannot find, protocols and ports 9.x cannot hold), and the IDS group file read from disk.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/ids/CFWCfgHostList.h"
#include "cfgmodel/ids/CFWCfgIDSGroups.h"
#include "tests/support/CfgParserFake.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

namespace {

class IntrusionRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        cfgfake::Reset();
        FlushCfgMessages();
    }
    void TearDown() override
    {
        cfgfake::Reset();
        FlushCfgMessages();
    }
    std::unique_ptr<CFWCfg> Load(const std::string& text, const std::string& groupFile = "", int domain = 0)
    {
        auto doc = fltest::NewDocument({.domain = domain});
        doc->SetIdsGroupFile(groupFile.c_str());
        EXPECT_EQ(1, doc->Load(text.c_str())) << doc->GetParserOutput().Str();
        return doc;
    }
};

CfgListEntryRec Host(const char* address, int32_t protocol, uint32_t port = 0, const char* service = "",
                     const char* schedule = "")
{
    CfgListEntryRec record{};
    std::snprintf(record.address, sizeof record.address, "%s", address);
    std::snprintf(record.service, sizeof record.service, "%s", service);
    record.protocol = protocol;
    record.port = port;
    std::snprintf(record.scheduleName, sizeof record.scheduleName, "%s", schedule);
    return record;
}

// A row the model cannot hold whole keeps its 8.x line as read and marks it; a whitelist host
// is left out of the XML with an ERROR that names it (by its IP block and line) and what is
// missing (written without it, it would exempt more than the administrator exempted), a
// blacklist host says only that it is not converted.
TEST_F(IntrusionRecords, RowsTheModelCannotHoldKeepTheirLineAndAreNamed)
{
    struct Case {
        CfgListEntryRec record;
        const char* line;
        const char* label;  // how the messages name it (read from line 2)
        const char* missing;
    };
    const Case cases[] = {
        {Host("nosuch", 6), "IP { nosuch ALL  } \r\n", "IP { nosuch ALL }", "its address \"nosuch\" names no network object"},
        {Host("10.0.0.300", 6), "IP { 10.0.0.300 ALL  } \r\n", "IP { 10.0.0.300 ALL }", "its address \"10.0.0.300\" names no network object"},
        {Host("", 6), "IP { ALL  } \r\n", "IP { ALL }", "it has no address"},
        {Host("10.0.0.5", 7, 0, "gone"), "IP { 10.0.0.5 gone  } \r\n", "IP { 10.0.0.5 gone }", "its service \"gone\" names no service"},
        {Host("10.0.0.5", 99), "IP { 10.0.0.5 ???  } \r\n", "IP { 10.0.0.5 ??? }", "its protocol 99 is not one 9.x can hold"},
        {Host("10.0.0.5", 1, 70000), "IP { 10.0.0.5 TCP 70000  } \r\n", "IP { 10.0.0.5 TCP 70000 }", "its port 70000 is above 65535"},
        {Host("10.0.0.5", 6, 0, "", "never"), "IP { 10.0.0.5 ALL  }  SCHEDULE { NAME never }\r\n", "IP { 10.0.0.5 ALL }",
         "its schedule \"never\" names no schedule"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        for (bool white : {true, false}) {
            cfgfake::Reset();
            (white ? cfgfake::Next().whitelist : cfgfake::Next().blacklist).push_back({CfgOrigin{0, 2}, c.record});
            const char* name = white ? "WHITELIST" : "BLACKLIST";
            auto doc = Load(std::string(name) + "\r\n  x\r\nEND\r\n");
            CFWCfgSect* list = doc->FindSection(name);
            ASSERT_EQ(1, list->GetItemCount());
            auto* host = static_cast<CFWCfgHostEntryBase*>(list->GetItem(0));
            EXPECT_EQ(c.line, host->GetCfgText().Str());
            EXPECT_TRUE(doc->IsTextModeOnly());
            EXPECT_EQ(c.missing, host->GetMissingText().Str());
            FlushCfgMessages();
            EXPECT_EQ("", GetCfgItemXml(host, 0x102).Str());
            const CStringArray& errors = GetCfgMessages(CFGMSG_ERROR);
            const CStringArray& warnings = GetCfgMessages(CFGMSG_WARNING);
            if (white) {
                ASSERT_EQ(1, errors.GetSize());
                EXPECT_EQ(std::string(c.label) + " (line 2): " + c.missing + "; the whitelisted host is left out.",
                          errors[0].Str());
                EXPECT_EQ(0, warnings.GetSize());
            } else {
                EXPECT_EQ(0, errors.GetSize());
                ASSERT_EQ(1, warnings.GetSize());
                EXPECT_EQ(0u, warnings[0].Str().find(std::string(c.label) + " (line 2): blacklisted host "))
                    << warnings[0].Str();
            }
            FlushCfgMessages();
        }
    }
}

TEST_F(IntrusionRecords, AddressChecksNameTheirList)
{
    struct Case {
        const char* address;
        bool white;
        const char* error;
    };
    const Case cases[] = {
        {"", true, "No valid IP Address is specified for this Whitelist item."},
        {"", false, "No valid IP Address is specified for this Blacklist item."},
        {"10.0.0.1, 10.0.0.2", true, "Only valid netmasks are allowed as IP Address for this Whitelist item."},
        {"10.0.0.1, 10.0.0.2", false, "Only valid netmasks are allowed as IP Address for this Blacklist item."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        cfgfake::Reset();
        (c.white ? cfgfake::Next().whitelist : cfgfake::Next().blacklist).push_back({CfgOrigin{0, 2}, Host(c.address, 6)});
        const char* name = c.white ? "WHITELIST" : "BLACKLIST";
        auto doc = Load(std::string(name) + "\r\n  x\r\nEND\r\n");
        CFWCfgItem* host = doc->FindSection(name)->GetItem(0);
        EXPECT_FALSE(host->Validate());
        EXPECT_EQ(c.error, host->GetErrorText().Str());
    }
}

// Texts from outside placed in comments never hold "--"; host comments are escaped.
TEST_F(IntrusionRecords, HostileTextsStayInsideTheirComments)
{
    cfgfake::Next().blacklist.push_back({CfgOrigin{0, 2}, Host("edge--x-", 6)});
    cfgfake::Next().whitelist.push_back({CfgOrigin{0, 6}, Host("10.0.0.5", 6)});
    auto doc = Load("BLACKLIST\r\n  x\r\nEND\r\nWHITELIST\r\n  # a \"--\" <b> & 'c'\r\n  x\r\nEND\r\n");
    CString xml;
    ASSERT_EQ(1, doc->Write(xml, 0x102, 4, "2024-05-06 07:08", nullptr));
    const std::string x = xml.Str();
    EXPECT_EQ(std::string::npos, x.find("edge--x")) << x;
    EXPECT_NE(std::string::npos, x.find("blacklisted host edge- -x- is not converted")) << x;
    EXPECT_NE(std::string::npos, x.find("Comments=\"a &quot;--&quot; &lt;b&gt; &amp; &apos;c&apos;\"")) << x;
}

// ---- IDP and threshold rules from records the parser does not make ----

CfgRuleRec FilterRow(const char* name = "")
{
    CfgRuleRec record{};
    std::snprintf(record.name, sizeof record.name, "%s", name);
    record.srcIface = cfgfake::Text("any");
    record.srcNet = cfgfake::Text("0.0.0.0/0");
    record.dstNet = cfgfake::Text("0.0.0.0/0");
    std::snprintf(record.service, sizeof record.service, "All");
    record.evasionProtection = 1;
    return record;
}

CfgRuleActionRec ActionRow(int32_t action, const char* receiver = "")
{
    CfgRuleActionRec record{};
    record.action = action;
    std::snprintf(record.logOptions.receiver, sizeof record.logOptions.receiver, "%s", receiver);
    std::snprintf(record.signatures, sizeof record.signatures, "SIG_*");
    record.severity = 15;
    return record;
}

TEST_F(IntrusionRecords, ActionRowsBeyondWhatTheTextCanSay)
{
    cfgfake::Next().idRules.push_back({CfgOrigin{0, 2}, FilterRow("ids")});
    auto& actions = cfgfake::Next().idRuleActions[0];
    CfgRuleActionRec odd = ActionRow(2, "All");
    odd.severity = 3;
    actions.push_back({CfgOrigin{0, 3}, odd});
    // A destination of "(none)" does not log.
    actions.push_back({CfgOrigin{0, 4}, ActionRow(1, " (None) ")});
    CfgRuleActionRec longer = ActionRow(2);
    std::memset(longer.signatures, 'S', 5000);
    actions.push_back({CfgOrigin{0, 5}, longer});
    cfgfake::Next().threshRules.push_back({CfgOrigin{0, 8}, FilterRow()});
    CfgRuleActionRec mode = ActionRow(2);
    mode.limitKind = 2;
    mode.limitValue = 7;
    cfgfake::Next().threshRuleActions[0].push_back({CfgOrigin{0, 9}, mode});
    auto doc = Load("IDRULES\r\n  x\r\n  x\r\n  x\r\n  x\r\nEND\r\nTHRESHRULES\r\n  x\r\n  x\r\nEND\r\n");

    CFWCfgItem* ids = doc->FindSection("IDRULES")->GetItem(0);
    const std::string text = ids->GetCfgText().Str();
    EXPECT_NE(std::string::npos, text.find("    Protect SIGS { SIG_* } SEVERITY ??? XLOG { Dest All Default } \r\n")) << text;
    EXPECT_NE(std::string::npos, text.find("    Audit SIGS { SIG_* } SEVERITY All \r\n")) << text;
    // "SEVERITY ???" and a CONNS block without its unit do not read back: their lines are marked.
    EXPECT_TRUE(doc->IsTextModeOnly());
    EXPECT_EQ("<!-- ERROR: ids: the signatures of action 3 are 5000 characters long; 9.x takes at most 4096 and "
              "disables the action. -->\r\n",
              [&] {
                  FlushCfgMessages();
                  const std::string xml = GetCfgItemXml(ids, 0x102).Str();
                  // Written all the same.
                  EXPECT_NE(std::string::npos, xml.find("Signatures=\"" + std::string(5000, 'S') + "\""));
                  EXPECT_NE(std::string::npos, xml.find("<IDPRuleAction Action=\"Audit\" Signatures=\"SIG_*\" />"));
                  return FlushCfgMessages().Str();
              }());
    // A mode that is neither rate nor count is named at every write.
    CFWCfgItem* limit = doc->FindSection("THRESHRULES")->GetItem(0);
    for (int pass = 0; pass < 2; ++pass) {
        FlushCfgMessages();
        const std::string xml = GetCfgItemXml(limit, 0x102).Str();
        EXPECT_NE(std::string::npos, xml.find("<ThresholdAction Action=\"Protect\" GroupBy=\"SourceIP\" Threshold=\"7\" />"))
            << xml;
        EXPECT_EQ("<!-- ERROR: cfgitem (position: 0): Not handled -->\r\n", FlushCfgMessages().Str());
    }
}

// ---- the IDS group file ----

std::string Groups(CFWCfg& doc)
{
    std::string dump;
    CFWCfgSect* groups = doc.FindSection("IDSGROUPS");
    for (int g = 0; g < groups->GetSubSectCount(); ++g) {
        CFWCfgSect* group = groups->GetSubSect(g);
        dump += group->GetName().Str() + "(" + group->GetSubSectName().Str() + "):";
        for (int i = 0; i < group->GetItemCount(); ++i) {
            auto* entry = static_cast<CFWCfgIDSGroupEntry*>(group->GetItem(i));
            dump += " " + entry->GetName().Str() + "=" + entry->GetSignature().Str();
        }
        dump += ";";
    }
    return dump;
}

TEST_F(IntrusionRecords, GroupFilesGiveTheirGroups)
{
    const std::string a(1018, 'a'), b(1018, 'b'), c(952, 'c');
    struct Case {
        std::string file;
        std::string groups;
    };
    const Case cases[] = {
        {"BEGIN web\n\"GET /cgi-bin/x y\" 1\nEND\n", "IDSGROUP_web(web): 1=GET /cgi-bin/x y;"},
        // Files written with CR LF give the same names.
        {"BEGIN web\r\n\"GET /cgi-bin/x y\" 1\r\nEND\r\n", "IDSGROUP_web(web): 1=GET /cgi-bin/x y;"},
        // Signatures outside groups are not read; the keywords in any case.
        {"\"x\" 0\nbegin g\n  \"s t\"   2  \r\nMODIFIED 2024\nBEGIN a b\nsig 3\nend\n\"y\" 4\nBegin h\nEND\n",
         "IDSGROUP_g(g): 2=s t 3=sig;IDSGROUP_h(h):;"},
        {"BEGIN g\none two three\n\"unbalanced 5\n\"\" 6\n", "IDSGROUP_g(g): 6=;"},
        // The section name is made from the name as stored (trimmed of every white space).
        {"BEGIN g\f\n\"s\" 1\nBEGIN \f\n\"t\" 2\n", "IDSGROUP_g(g): 1=s 2=t;"},
        // A line of 3000 characters is read in pieces of 1022.
        {"BEGIN long\n\"" + a + "\" 1\"" + b + "\" 2\"" + c + "\" 3\nEND",
         "IDSGROUP_long(long): 1=" + a + " 2=" + b + " 3=" + c + ";"},
        {"", ""},
    };
    ASSERT_EQ(3000u, ("\"" + a + "\" 1\"" + b + "\" 2\"" + c + "\" 3").size());
    fltest::TempDir dir;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file.substr(0, 60));
        fltest::WriteFile(dir.file("groups.txt"), k.file);
        auto doc = Load("\r\n", dir.file("groups.txt"));
        EXPECT_EQ(k.groups, Groups(*doc));
        // A domain document reads no group file.
        EXPECT_EQ("", Groups(*Load("\r\n", dir.file("groups.txt"), 1)));
    }
}

// Only a regular file reached without a link is read: a FIFO would block the load, a link
// could lead anywhere.
TEST_F(IntrusionRecords, GroupFilesThatAreNoPlainFilesGiveNoGroups)
{
    fltest::TempDir dir;
    fltest::WriteFile(dir.file("groups.txt"), "BEGIN web\n\"x\" 1\nEND\n");
    ASSERT_EQ(0, symlink(dir.file("groups.txt").c_str(), dir.file("link.txt").c_str()));
    ASSERT_EQ(0, mkdir(dir.file("folder").c_str(), 0700));
    for (const char* name : {"groups.txt", "link.txt", "fifo", "folder", "missing.txt"}) {
        SCOPED_TRACE(name);
        if (std::string(name) == "fifo" && mkfifo(dir.file(name).c_str(), 0600) != 0)
            GTEST_SKIP() << "no FIFO can be made here";
        auto doc = Load("\r\n", dir.file(name));
        EXPECT_EQ(std::string(name) == "groups.txt" ? "IDSGROUP_web(web): 1=x;" : "", Groups(*doc));
    }
}

// The groups live in the model only: not even a name used twice in a group is named.
TEST_F(IntrusionRecords, GroupsReachNeitherOutput)
{
    fltest::TempDir dir;
    fltest::WriteFile(dir.file("groups.txt"), "BEGIN webgroup\n\"signaturetext\" entryname\n\"signaturetext\" entryname\nEND\n");
    auto doc = Load("\r\n", dir.file("groups.txt"));
    ASSERT_EQ("IDSGROUP_webgroup(webgroup): entryname=signaturetext entryname=signaturetext;", Groups(*doc));
    for (int flags : {0x102, 0}) {
        CString out;
        ASSERT_EQ(1, doc->Write(out, flags, 4, "2024-05-06 07:08", nullptr));
        for (const char* text : {"IDSGROUP", "webgroup", "signaturetext", "entryname"})
            EXPECT_EQ(std::string::npos, out.Str().find(text)) << text;
    }
}

}  // namespace
