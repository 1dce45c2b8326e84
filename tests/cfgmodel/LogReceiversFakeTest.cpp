// LOGHOSTS over the parser fake: what the real parser never hands out (members and
// addresses that name nothing, a routing table still missing at the link) is named and its
// line marked; the writer's side of the hostile-names check (HostileNamesTest.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "IfaceFixture.h"
#include "cfgmodel/logs/CFWCfgLogReceiver.h"
#include "tests/cfgmodel/HostileSections.h"
#include "tests/support/HostileTexts.h"
#include "tests/support/TestDocument.h"

namespace {

using namespace ifacetest;

// Fills one parser record. Only a syslog row gets a facility; the address may stay empty, as it
// does for groups.
CfgLogReceiverRec Row(int32_t kind, const char* name, const char* address = "")
{
    // The empty braces clear the record, so a routing table, community or filter list that a test
    // does not set stays empty.
    CfgLogReceiverRec r{};
    r.kind = kind;
    Put(r.name, name);
    Put(r.address, address);
    Put(r.facility, kind == CFGLOG_SYSLOG ? "local0" : "");
    r.port = 514;
    r.defaultFilter = 1;
    return r;
}

// Tests queue rows in cfgfake::Next() first and call Load() after; the rows reach the document
// from that queue, not from its text.
class LogReceiversFake : public SectionsFixture {
protected:
    int Load(uint32_t firmware = 8600000)
    {
        m_doc = fltest::NewDocument(
            {.capabilities = 0, .firmware = firmware, .configVersion = 0, .address = "", .lastModified = ""});
        // The section is empty here because the fake supplies the rows; the result is 1 for a good
        // load and 0 for a failed one.
        return m_doc->Load("LOGHOSTS\r\nEND\r\n");
    }
    CFWCfgLogReceiver* Find(const char* name) { return dynamic_cast<CFWCfgLogReceiver*>(m_doc->FindLogHost(name, true)); }
    bool Marked(int32_t line)
    {
        // A marked line needs both signs: the document is held to text mode, and the line is in
        // its error list.
        const auto& lines = m_doc->GetErrorLines();
        return m_doc->IsTextModeOnly() && std::find(lines.begin(), lines.end(), uint32_t(line)) != lines.end();
    }
    std::string Xml()
    {
        CString xml;
        // EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value.
        EXPECT_EQ(1, m_doc->Write(xml, 0x102, 3, "2024-05-06 07:08", nullptr));
        return xml.Str();
    }
};

TEST_F(LogReceiversFake, AGroupMemberThatNamesNothingIsNamedAndItsLineMarked)
{
    cfgfake::Next().logReceivers.push_back({CfgOrigin{0, 3}, Row(CFGLOG_SYSLOG, "a", "10.0.0.1")});
    cfgfake::Next().logReceivers.push_back({CfgOrigin{0, 4}, Row(CFGLOG_GROUP, "g")});
    // Member lists go by row index: the empty first list belongs to "a", the second to "g". "A"
    // adds no second member beside "a".
    cfgfake::Next().logReceiverMembers = {{}, {"a", "nosuch", "A"}};
    ASSERT_EQ(1, Load());
    CFWCfgLogReceiver* group = Find("g");
    ASSERT_NE(nullptr, group);
    ASSERT_EQ(1, group->GetMemberCount());
    EXPECT_EQ(Find("a"), group->GetMember(0));
    // The mark falls on the group's own row, not on the row of a member; the load still returns 1.
    EXPECT_TRUE(Marked(4));
    EXPECT_FALSE(Marked(3));
    std::string xml = Xml();
    EXPECT_NE(std::string::npos, xml.find("WARNING: g: member \"nosuch\" names no log receiver; it is left out."));
}

TEST_F(LogReceiversFake, AnAddressThatResolvesNowhereMarksTheLineAndIsNamedInTheXml)
{
    cfgfake::Next().logReceivers.push_back({CfgOrigin{0, 7}, Row(CFGLOG_SYSLOG, "s", "1.2.3.4-x")});
    ASSERT_EQ(1, Load());
    ASSERT_NE(nullptr, Find("s"));
    // The receiver is kept with a null address, so the fault shows only in the marked line and the
    // XML.
    EXPECT_EQ(nullptr, Find("s")->GetAddress());
    EXPECT_TRUE(Marked(7));
    EXPECT_NE(std::string::npos, Xml().find("ERROR: s: the receiver has no address the model knows"));
}

TEST_F(LogReceiversFake, ARoutingTableStillMissingAtTheLinkFailsTheLoad)
{
    AddRouteTables({"isp"});
    CfgLogReceiverRec found = Row(CFGLOG_FWLOG, "f", "10.0.0.2");
    Put(found.routingTable, "isp");
    CfgLogReceiverRec missing = Row(CFGLOG_FWLOG, "m", "10.0.0.3");
    Put(missing.routingTable, "nowhere");
    cfgfake::Next().logReceivers.push_back({CfgOrigin{0, 5}, found});
    cfgfake::Next().logReceivers.push_back({CfgOrigin{0, 6}, missing});
    // EXPECT lets the test go on after the failed load: both receivers are still in the document,
    // and "f" has its table.
    EXPECT_EQ(0, Load());
    ASSERT_NE(nullptr, Find("f"));
    ASSERT_NE(nullptr, Find("f")->GetRoutingTable());
    EXPECT_EQ("isp", Find("f")->GetRoutingTable()->GetSubSectName().Str());
    ASSERT_NE(nullptr, Find("m"));
    EXPECT_EQ(nullptr, Find("m")->GetRoutingTable());
}

// Hostile texts as receivers' names, SNMP2c communities, a message exception's comment and
// names of group members that find no receiver (each named in a WARNING), with the hostile
// comment lines before every row, below 8.67 (groups written in 8.x); checked in
// HostileNamesTest.cpp.
class LogReceiversHostile : public LogReceiversFake {
public:
    // gtest's Test leaves TestBody pure virtual; this empty one lets the class be constructed
    // outside a TEST_F.
    void TestBody() override {}
    hostilesections::Written Hostile(bool useHostile)
    {
        const std::vector<std::string>& hostile = fltest::HostileTexts();
        // Sized once and never grown, since the records keep pointers to its elements until the
        // load is done.
        std::vector<CfgLogIdFilter> filters(hostile.size());
        std::vector<std::string> members;
        std::string text = "LOGHOSTS\r\n";
        int32_t line = 1;
        auto row = [&](const CfgLogReceiverRec& record) {
            text += fltest::HostileCommentLines() + "x\r\n";
            line += static_cast<int32_t>(hostile.size()) + 1;
            cfgfake::Next().logReceivers.push_back({CfgOrigin{0, line}, record});
        };
        for (size_t k = 0; k < hostile.size(); ++k) {
            const std::string name = useHostile ? hostile[k] : fltest::PlainText(k);
            const int32_t kinds[] = {CFGLOG_SYSLOG, CFGLOG_SNMP2C, CFGLOG_FWLOG};
            CfgLogReceiverRec receiver = Row(kinds[k % 3], name.c_str(), "10.0.0.9");
            if (receiver.kind == CFGLOG_SNMP2C)
                Put(receiver.community, name.c_str());
            filters[k].include = 1;
            filters[k].id = 300017;
            filters[k].severity = 5;
            Put(filters[k].comment, name.c_str());
            receiver.messageFilters = &filters[k];
            row(receiver);
            members.push_back(name);
            // The added "?" makes a name that no queued receiver was given, next to one that was.
            members.push_back(name + "?");
        }
        // Pads with empty lists so that the group's members land at the group's own row index.
        cfgfake::Next().logReceiverMembers.resize(hostile.size());
        cfgfake::Next().logReceiverMembers.push_back(members);
        row(Row(CFGLOG_GROUP, "g"));
        text += "END\r\n";
        m_doc = fltest::LoadDocument(
            text, {.capabilities = 0, .firmware = 8600000, .configVersion = 0, .address = "", .lastModified = ""});
        CString cfg;
        EXPECT_EQ(1, m_doc->Write(cfg, 0, 3, "2024-05-06 07:08", nullptr));
        return {Xml(), cfg.Str()};
    }
};

}  // namespace

// The object is built directly, so gtest runs no SetUp or TearDown for it.
hostilesections::Written hostilesections::LogReceivers(bool hostile) { return LogReceiversHostile().Hostile(hostile); }
