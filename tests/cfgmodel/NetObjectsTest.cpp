// Network objects and their section: address expressions, resolution, the indexes, texts,
// the 8.x and XML forms, validation, and literals against python3's ipaddress.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgmodel/interfaces/CFWCfgNetObjectsSect.h"
#include "tests/support/CfgParserFake.h"
#include "tests/support/TestSupport.h"

namespace {

// Puts address expressions into one section of a fresh document and reads them back as result
// codes, texts, ranges, members and lookups. The fixture builds the section; Named makes objects
// that stay in it, while Try makes a probe and deletes it again, so that a table row starts from
// an untouched object. The parser fake and the message lists live outside the fixture, so they are
// cleared on both sides of a test. Two tests use an independent answer instead of fixed tables:
// random edits are compared with plain scans, and generated literals with python3.
class NetObjects : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both calls act on state that outlives a fixture object; records or messages left by an
        // earlier test would otherwise be parsed or counted here.
        cfgfake::Reset();
        FlushCfgMessages();
        // m_sect stays a plain pointer: the section is handed to m_doc on the next line, and
        // TearDown does not delete it.
        m_sect = new CFWCfgNetObjectsSect(&m_doc, nullptr);
        m_doc.AddSection(m_sect);
    }
    void TearDown() override
    {
        // Runs while m_doc still exists, since gtest calls TearDown before it destroys the fixture
        // and its members.
        cfgfake::Reset();
        FlushCfgMessages();
    }

    // The object stays in the section and the caller gets a borrowed pointer. A refused expression
    // is reported by EXPECT, not ASSERT, so the object is returned even then and the test goes on
    // with it.
    CFWCfgNetObject* Named(const char* name, const char* expression)
    {
        auto* object = static_cast<CFWCfgNetObject*>(m_sect->CreateItem());
        object->SetName(name);
        EXPECT_EQ(0, object->SetAddress(expression)) << name << " " << expression;
        object->SetPresent(1);
        return object;
    }

    // A rename without the checks of CFWCfgItem::RefuseName, as the document's own entries and
    // the XML pass rename: the index keeps its answers whatever names its objects take.
    static void RenameUnchecked(CFWCfgNetObject* object, const char* name)
    {
        // The mark is on just for the length of SetName. It ends at 0 whatever it was before, so
        // the helper suits objects that were not auto-created to begin with.
        object->SetAutoCreated(1);
        object->SetName(name);
        object->SetAutoCreated(0);
    }

    // What an expression gives a fresh object: the answer of SetAddress and its text.
    std::pair<int, std::string> Try(const char* expression)
    {
        // A new probe per call means that a refused expression shows the text of an object whose
        // address was never set, not that of an earlier row.
        auto* object = static_cast<CFWCfgNetObject*>(m_sect->CreateItem());
        object->SetName("probe");
        int result = object->SetAddress(expression);
        // The text has to be copied into a std::string before DoDelete, because the object must
        // not be asked afterwards.
        std::string text = object->GetText().Str();
        object->DoDelete();
        return {result, text};
    }

    CFWCfg m_doc;
    CFWCfgNetObjectsSect* m_sect = nullptr;
};

TEST_F(NetObjects, Literals)
{
    // Without an address an object covers every address. This is the text the refused rows below
    // expect, since a refusal leaves the probe as it was created.
    auto* fresh = static_cast<CFWCfgNetObject*>(m_sect->CreateItem());
    EXPECT_EQ("0.0.0.0/0", fresh->GetRangeText().Str());
    fresh->DoDelete();
    Named("srv1", "10.0.0.9");
    Named("srv2", "10.0.0.2");
    Named("net", "10.1.0.0/16");
    struct Case {
        const char* expression;
        int result;
        const char* text;
    } cases[] = {
        {"10.0.0.1", 0, "10.0.0.1"},
        {"10.0.0.1/24", 2, "0.0.0.0/0"},
        {"10.0.0.0/255.255.255.0", 0, "10.0.0.0/24"},
        {"10.0.0.0/255.0.255.0", 2, "0.0.0.0/0"},
        {"10.0.0.1 - 10.0.0.5", 0, "10.0.0.1 - 10.0.0.5"},
        {"10.0.0.5 - 10.0.0.1", 2, "0.0.0.0/0"},
        {"10.0.0.0-10.0.0.255", 0, "10.0.0.0/24"},
        {"srv1 - srv2", 0, "10.0.0.9 - 10.0.0.2"},  // no order check
        {"srv1 - net", 2, "0.0.0.0/0"},
        {"srv1/32 - srv2", 0, "10.0.0.9 - 10.0.0.2"},
        {"srv1-srv2", 2, "0.0.0.0/0"},  // one name
        {"srv1", 0, "srv1"},
        {"10.0.0.*", 2, "0.0.0.0/0"},
        {"", 1, "0.0.0.0/0"},
        {"   ", 1, "0.0.0.0/0"},
        {"1.2.3.4.5", 2, "0.0.0.0/0"},
        {"undefinedname_that_is_much_longer_than_31_chars", 2, "0.0.0.0/0"},
    };
    for (const Case& c : cases) {
        // The probe of one row is gone before the next row starts, so the rows can be reordered
        // freely.
        auto [result, text] = Try(c.expression);
        EXPECT_EQ(c.result, result) << c.expression;
        EXPECT_EQ(c.text, text) << c.expression;
    }
    Named("srv3", "10.0.0.3");
    CFWCfgNetObject* hostByIdent = static_cast<CFWCfgNetObject*>(m_sect->CreateItem());
    EXPECT_EQ(0, hostByIdent->SetAddress("srv3:x"));  // not a plain token: a literal that fails
}

TEST_F(NetObjects, Lists)
{
    // The section is new for this test, so a and b are the only names the list items below can
    // find.
    CFWCfgNetObject* a = Named("a", "10.0.0.1");
    CFWCfgNetObject* b = Named("b", "10.0.0.2");
    // A comma makes the expression a list. Empty items are dropped, so ", a , b ," gives a,b; a
    // leading dash excludes the member and stays in the text as -b. A single item that cannot be
    // resolved refuses the whole list, as nosuch does.
    struct Case {
        const char* expression;
        int result;
        const char* members;
    } cases[] = {
        {"a,", 0, "a"},
        {"a,,b", 0, "a,b"},
        {"a, -b", 0, "a,-b"},
        {", a , b ,", 0, "a,b"},
        {"a, srv1 - srv2", 2, ""},
        {"a, 10.0.0.7", 0, "a,10.0.0.7"},
        {"a, nosuch", 2, ""},
    };
    for (const Case& c : cases) {
        auto [result, text] = Try(c.expression);
        EXPECT_EQ(c.result, result) << c.expression;
        // A refused row has no members to compare; its empty string merely fills the column.
        if (c.result == 0) {
            EXPECT_EQ(c.members, text) << c.expression;
        }
    }
    // The item 0.0.0.0 of an object's own list is an object of its own.
    CFWCfgNetObject* zero = Named("zero", "0.0.0.0, a");
    // An ASSERT, because the lines below read member 0 and would go through a null pointer if the
    // list had been refused.
    ASSERT_EQ(2, zero->GetMemberCount());
    EXPECT_NE(zero, zero->GetMember(0));
    // The literal inside the list became an object of its own, named by its address text and
    // marked auto-created.
    EXPECT_STREQ("0.0.0.0", zero->GetMember(0)->GetName());
    EXPECT_TRUE(zero->GetMember(0)->IsAutoCreated());

    // A list naming a group that holds this object: refused, the old members stay.
    CFWCfgNetObject* group = Named("grp", "a, b");
    // From here on grp may not take outer as a member: the chain would run grp, outer, grp.
    CFWCfgNetObject* outer = Named("outer", "grp, a");
    EXPECT_EQ(2, group->SetAddress("outer,"));
    EXPECT_EQ("a,b", group->GetMemberText().Str());
    // Every item a cycle: refused rather than turned into 0.0.0.0.
    EXPECT_EQ(2, group->SetAddress("outer, grp"));
    EXPECT_EQ("a,b", group->GetMemberText().Str());
    // The refused calls must not have touched the registrations either: both old members still
    // know the group as their referrer.
    EXPECT_TRUE(a->IsReferrer(group));
    EXPECT_TRUE(b->IsReferrer(group));
    // Reaches follows membership downwards. outer holds a directly and through grp; a has no
    // members, so nothing can be reached from it.
    EXPECT_TRUE(outer->Reaches(a));
    EXPECT_FALSE(a->Reaches(outer));
}

TEST_F(NetObjects, Resolution)
{
    CFWCfgNetObject* srv = Named("srv", "10.0.0.1");
    Named("a", "10.0.1.1");
    Named("b", "10.0.1.2");
    Named("lan", "10.0.0.0/24");
    // Receives the same codes as SetAddress returns: 1 for a blank expression, 2 for one that
    // names nothing and is no literal.
    int status = 0;
    EXPECT_EQ(nullptr, m_sect->ResolveAddress("nosuch", &status));
    EXPECT_EQ(2, status);
    EXPECT_EQ(nullptr, m_sect->ResolveAddress("n_a_m_e_that_is_much_longer_than_31_characters", &status));
    EXPECT_EQ(2, status);
    EXPECT_EQ(nullptr, m_sect->ResolveAddress("  ", &status));
    EXPECT_EQ(1, status);
    // The lookup ignores case: srv is found as SRV.
    EXPECT_EQ(srv, m_sect->ResolveAddress("SRV", &status));

    // srv already has exactly this address, yet the answer has to be a separate auto-created
    // object named by the literal. Otherwise renaming or changing srv would also change whoever
    // wrote the address itself.
    CFWCfgNetObject* first = m_sect->ResolveAddress("10.0.0.1", &status);
    ASSERT_NE(nullptr, first);
    EXPECT_NE(srv, first);  // a literal never answers the named host...
    EXPECT_TRUE(first->IsAutoCreated());
    EXPECT_STREQ("10.0.0.1", first->GetName());
    EXPECT_NE(first, m_sect->ResolveAddress("10.0.0.1", &status));  // ...so each call makes its own
    CFWCfgNetObject* shared = m_sect->ResolveAddress("10.0.5.5", &status);
    EXPECT_EQ(shared, m_sect->ResolveAddress("10.0.5.5", &status));  // shared by every referrer
    // A new literal object holds what the expression gives any object.
    for (const char* literal : {"10.0.6.6", " 10.7.0.0/16 ", "10.8.0.0/255.255.0.0", "10.0.9.1 - 10.0.9.5",
                                "10.0.0.1/32", "0.0.0.0/0"}) {
        // ResolveAddress and SetAddress are two ways to the same reading of a literal. Comparing
        // their texts keeps them in step, also for surrounding blanks, a dotted mask, a range, /32
        // and /0.
        CFWCfgNetObject* made = m_sect->ResolveAddress(literal, &status);
        ASSERT_NE(nullptr, made) << literal;
        EXPECT_EQ(Try(literal).second, made->GetText().Str()) << literal;
        EXPECT_TRUE(made->IsAutoCreated()) << literal;
    }
    EXPECT_EQ(nullptr, m_sect->ResolveAddress("10.1.0.0/0", &status));  // host bits set
    EXPECT_EQ(2, status);

    // A literal list is shared by later calls with the same text, but the order of the members
    // counts: b,a gets its own object.
    CFWCfgNetObject* ab = m_sect->ResolveAddress("a,b", &status);
    CFWCfgNetObject* ba = m_sect->ResolveAddress("b,a", &status);
    ASSERT_NE(nullptr, ab);
    EXPECT_NE(ab, ba);
    EXPECT_EQ(ab, m_sect->ResolveAddress("a,b", &status));
    EXPECT_STREQ("a,b", ab->GetName());

    // A range between two names is made anew on each call, in contrast to the list above, which is
    // reused.
    CFWCfgNetObject* range1 = m_sect->ResolveAddress("a - b", &status);
    CFWCfgNetObject* range2 = m_sect->ResolveAddress("a - b", &status);
    ASSERT_NE(nullptr, range1);
    EXPECT_NE(range1, range2);

    // Hosts: one object per referrer once the first is referred to.
    CFWCfgNetObject* host1 = m_sect->FindOrCreateHost("10.9.9.9");
    ASSERT_NE(nullptr, host1);
    auto* users = new TestSect(&m_doc, "ARP");
    TestItem* user = users->Add("arp1");
    // Setting the target registers the item as a referrer of host1, which turns the host from free
    // into used.
    user->m_ref.SetTarget(host1);
    CFWCfgNetObject* host2 = m_sect->FindOrCreateHost("10.9.9.9");
    EXPECT_NE(host1, host2);
    EXPECT_STREQ("10.9.9.9", host2->GetName());
    // Only a single address can be a host. A network is answered with null, both as a literal here
    // and by name with lan below.
    EXPECT_EQ(nullptr, m_sect->FindOrCreateHost("10.0.0.0/24"));
    // Shows two steps of tidying: 010 is read as decimal 10, not as octal 8, and /32 is accepted
    // as one address. The name is built from the parsed address, so neither the zero nor the mask
    // remains in it.
    CFWCfgNetObject* slash32 = m_sect->FindOrCreateHost("010.0.0.1/32");
    ASSERT_NE(nullptr, slash32);
    EXPECT_STREQ("10.0.0.1", slash32->GetName());
    // A name that stands for a single address gives the named object itself, without a copy.
    EXPECT_EQ(srv, m_sect->FindOrCreateHost("srv"));
    EXPECT_EQ(nullptr, m_sect->FindOrCreateHost("lan"));

    // The document's lookups go here.
    EXPECT_EQ(srv, m_doc.FindNetObjectByName("Srv", true));
    EXPECT_EQ(srv, m_doc.FindNetObject("srv", &status));
}

TEST_F(NetObjects, NameIndexAndUniqueness)
{
    // alpha is made first, so it holds the name when the other object is renamed to it.
    CFWCfgNetObject* a = Named("alpha", "10.0.0.1");
    CFWCfgNetObject* b = Named("beta", "10.0.0.2");
    RenameUnchecked(b, "ALPHA");  // another object's name: the index keeps alpha
    EXPECT_EQ(a, m_sect->FindByName("alpha", true, false));
    // The model throws exceptions as pointers, which EXPECT_THROW cannot check and free in one go.
    // The inner catch checks the code, deletes the object and throws an int, and that int is what
    // the macro waits for; without an exception from CheckUniqueName the expectation fails.
    EXPECT_THROW(
        {
            try {
                m_sect->CheckUniqueName(b);
            } catch (CFWCfgItemException* e) {
                EXPECT_EQ(2u, e->m_code);
                // Whoever catches the pointer has to delete it.
                delete e;
                throw 1;
            }
        },
        int);
    // Leaving the clashing name files the object under its new one. beta, its name before the
    // clash, must not find it any more.
    b->SetName("gamma");
    EXPECT_EQ(b, m_sect->FindByName("GAMMA", true, false));
    EXPECT_EQ(nullptr, m_sect->FindByName("beta", true, false));
    b->DoDelete();
    EXPECT_EQ(nullptr, m_sect->FindByName("gamma", true, false));
}

TEST_F(NetObjects, ANameStaysWithItsFirstHolderAsTheIndexGrows)
{
    // beta renamed to alpha's name stays filed under "beta"; the index grows at the 5th and
    // the 257th name and must neither hand "alpha" to it nor keep it after it is deleted.
    CFWCfgNetObject* a = Named("alpha", "10.0.0.1");
    CFWCfgNetObject* b = Named("beta", "10.0.0.2");
    RenameUnchecked(b, "Alpha");
    std::vector<CFWCfgNetObject*> others;
    for (int i = 0; i < 300; ++i) {
        others.push_back(Named(("n" + std::to_string(i)).c_str(), "10.1.0.1"));
        // alpha, beta and n0 to n2 are the first five names and n254 is the 257th, so the checks
        // after n3 and n260 come just behind each growth of the index.
        if (i == 3 || i == 260) {
            EXPECT_EQ(a, m_sect->FindByName("ALPHA", true, false)) << i;
            EXPECT_EQ(nullptr, m_sect->FindByName("beta", true, false)) << i;
            // a is the first holder of the name and passes, although another object carries it
            // too.
            EXPECT_NO_THROW(m_sect->CheckUniqueName(a)) << i;
        }
    }
    // Deleting the second holder must take away neither alpha's entry nor, in the 100 additions
    // that follow, bring the deleted object back.
    b->DoDelete();
    for (int i = 300; i < 400; ++i)
        others.push_back(Named(("n" + std::to_string(i)).c_str(), "10.1.0.1"));
    EXPECT_EQ(a, m_sect->FindByName("alpha", true, false));
    // With both holders gone the name has to be free; an entry left behind would point to a
    // deleted object.
    a->DoDelete();
    EXPECT_EQ(nullptr, m_sect->FindByName("alpha", true, false));
    // Looks up all 400 further names, so an entry lost in any growth or removal shows up here.
    for (CFWCfgNetObject* object : others)
        ASSERT_EQ(object, m_sect->FindByName(object->GetNameSz(), true, false));
}

TEST_F(NetObjects, MovedToTheEndStaysFoundByNameAndRange)
{
    // Both objects have the same address, so the section order decides which one a range lookup
    // gives.
    CFWCfgNetObject* a = Named("alpha", "10.0.0.1");
    CFWCfgNetObject* b = Named("beta", "10.0.0.1");
    // Taken from the object itself, so that the lookup uses the same byte order as the stored
    // range.
    uint32_t address = a->GetOwnRange().first;
    EXPECT_EQ(a, m_sect->FindByRange(address, address));
    // A null position means the end of the section. Moving a there makes b the first object with
    // the address, and the lookup must follow although no range has changed.
    ASSERT_TRUE(m_sect->MoveItemBefore(a, nullptr));
    EXPECT_EQ(1, m_sect->IndexOfItem(a));
    EXPECT_EQ(a, m_sect->FindByName("alpha", true, false));
    EXPECT_EQ(b, m_sect->FindByRange(address, address));
    // Moving b behind a restores the first order, and with it the first answer.
    ASSERT_TRUE(m_sect->MoveItemBefore(b, nullptr));
    EXPECT_EQ(b, m_sect->FindByName("beta", true, false));
    EXPECT_EQ(a, m_sect->FindByRange(address, address));
}

TEST_F(NetObjects, LoadingFromTheParser)
{
    // Queues one record for the fake parser, which hands it out when the text below is parsed. The
    // line number is passed by hand and has to match that text.
    auto add = [](int32_t line, const char* name, const char* address, const char* userAuth = "", int32_t rem = 0) {
        CfgNetObjectRec record = {};
        std::snprintf(record.name, sizeof record.name, "%s", name);
        record.address = cfgfake::Text(address);
        record.userAuth = cfgfake::Text(userAuth);
        cfgfake::Next().netObjects.push_back({CfgOrigin{rem, line}, record});
    };
    add(0, "lan_ip", "");
    add(0, "lan_ip", "");
    add(3, "srv", "10.0.0.1");
    add(4, "srv", "10.0.0.1");          // exact duplicate: dropped
    add(5, "SRV", "10.0.0.2");          // same name, other address: kept with an error
    add(7, "servers", "srv,-lan_ip", "staff");
    add(8, "bad", "10.0.0.*");
    add(9, "off", "10.0.0.9", "", 1);
    std::string text =
        "NETOBJECTS\r\n  # the server\r\n  srv 10.0.0.1\r\n  srv 10.0.0.1\r\n  SRV 10.0.0.2\r\n"
        "  # servers\r\n  servers srv,-lan_ip USERAUTH { staff }\r\n  bad 10.0.0.*\r\nREM off 10.0.0.9\r\nEND\r\n";
    ASSERT_EQ(1, Cfg_ParseBuffer(text.c_str(), text.size()));
    ASSERT_TRUE(m_sect->Parse());
    // Comes after Parse, because the section reads what Cfg_ParseBuffer left behind.
    Cfg_Cleanup();

    // Eight records leave six objects: the second lan_ip and the repeated srv are dropped. The
    // clashing SRV, the unreadable bad and the commented-out off are kept.
    ASSERT_EQ(6, m_sect->GetItemCount());
    auto* lanIp = static_cast<CFWCfgNetObject*>(m_sect->GetItem(0));
    EXPECT_TRUE(lanIp->IsParserDefault());
    EXPECT_STREQ("Autocreated", lanIp->GetDescription(0));
    EXPECT_EQ("0.0.0.0/0", lanIp->GetRangeText().Str());
    auto* second = static_cast<CFWCfgNetObject*>(m_sect->GetItem(2));
    EXPECT_TRUE(second->HasPendingError());
    EXPECT_EQ(std::vector<uint32_t>{8}, m_doc.GetErrorLines());
    EXPECT_TRUE(m_doc.IsTextModeOnly());

    CString cfg;
    CFWCfgDocList documents;
    m_sect->Write(cfg, documents, CFGWRITE_NO_DESCRIPTIONS);
    EXPECT_TRUE(fltest::Golden("tests/cfgmodel/golden/netobjects.cfg", cfg.Str()));

    // The reset keeps the expected file independent of what was written earlier in the same
    // process.
    ResetCommentGroupId();
    m_sect->BeginWrite(CFGWRITE_XML);
    CString xml;
    // The list was already passed to the first write and has to start empty for the second.
    documents.clear();
    m_sect->Write(xml, documents, CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS);
    m_sect->EndWrite(CFGWRITE_XML);
    EXPECT_TRUE(fltest::Golden("tests/cfgmodel/golden/netobjects.xml", xml.Str()));
    if (fltest::RequirePeerTool("xmllint")) {
        EXPECT_EQ("", fltest::XmlProblems(xml.Str()));
    }
}

TEST_F(NetObjects, XmlAttributes)
{
    CFWCfgNetObject* any = Named("anyone", "10.0.0.1");
    // The word ANY is not written as a group name but as the attribute NoDefinedCredentials.
    any->SetUserAuthGroups("ANY");
    EXPECT_EQ("<IP4Address Name=\"anyone\" Address=\"10.0.0.1\" NoDefinedCredentials=\"True\" />\r\n",
              GetCfgItemXml(any, CFGWRITE_XML).Str());
    CFWCfgNetObject* allNets = Named("ALL-NETS", "0.0.0.0/0");
    EXPECT_EQ("", GetCfgItemXml(allNets, CFGWRITE_XML).Str());
    // One message in total, so writing the ordinary object above added none.
    EXPECT_EQ(1, GetCfgMessages(CFGMSG_INFO).GetSize());
    EXPECT_STREQ("ALL-NETS: Already exists as a static node", GetCfgMessages(CFGMSG_INFO)[0]);
    // The status pointer may be null when the caller needs only the object. A literal object
    // writes nothing in either form.
    CFWCfgNetObject* literal = m_sect->ResolveAddress("10.2.2.2", nullptr);
    EXPECT_EQ("", GetCfgItemXml(literal, CFGWRITE_XML).Str());
    EXPECT_EQ("", literal->GetCfgText().Str());
}

// An object named all-nets stands for 9.x's built-in of every address only as a plain object of
// every address: one kept as raw text (its address did not resolve, its range stays every
// address) or a group of one such object is written under a numbered name, which a lookup by its
// 8.x name answers during the pass, with an INFO line that says so.
TEST_F(NetObjects, AnObjectAllNetsKeptAsTextOrAGroupIsNotTheBuiltIn)
{
    // Supplies the range of every address for the comparison below and serves as the single member
    // in the second row.
    CFWCfgNetObject* every = Named("everything", "0.0.0.0/0");
    const struct {
        const char* expression;  // null: kept as raw text
        const char* element;
    } cases[] = {
        {nullptr, "<IP4Address Name=\"all-nets1\" Address=\"10.*.0.1\" />\r\n"},
        {"everything", "<IP4Group Name=\"all-nets1\" Members=\"everything\" />\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        auto* allNets = static_cast<CFWCfgNetObject*>(m_sect->CreateItem());
        allNets->SetName("all-nets");
        if (c.expression) {
            EXPECT_EQ(0, allNets->SetAddress(c.expression));
        } else {
            // The refusal leaves the range untouched, so the object still covers every address.
            // The raw text set next is what tells it from a plain object of every address.
            EXPECT_EQ(2, allNets->SetAddress("10.*.0.1"));
            allNets->SetRawText("10.*.0.1");
        }
        allNets->SetPresent(1);
        // Equal ranges in both rows show that the range alone cannot decide whether the object is
        // the built-in one.
        EXPECT_EQ(every->GetRange().first, allNets->GetRange().first);
        EXPECT_EQ(every->GetRange().last, allNets->GetRange().last);
        // Drops earlier messages, so that the count of one below belongs to this row's write.
        FlushCfgMessages();
        m_sect->BeginWrite(CFGWRITE_XML);
        // Asked between BeginWrite and EndWrite, while the object goes by its numbered name.
        EXPECT_EQ(allNets, m_sect->FindItemBeforeXmlPass("ALL-NETS", false));
        EXPECT_EQ(c.element, GetCfgItemXml(allNets, CFGWRITE_XML).Str());
        m_sect->EndWrite(CFGWRITE_XML);
        ASSERT_EQ(1, GetCfgMessages(CFGMSG_INFO).GetSize());
        EXPECT_STREQ("all-nets1: all-nets is not the built-in all-nets of every address: written as all-nets1",
                     GetCfgMessages(CFGMSG_INFO)[0]);
        // Checked after EndWrite: the numbered name lasts only for the pass.
        EXPECT_STREQ("all-nets", allNets->GetName());
        // Without the deletion, the next row would meet two objects named all-nets.
        allNets->DoDelete();
    }
}

TEST_F(NetObjects, TextsAndValidation)
{
    CFWCfgNetObject* object = Named("n", "10.0.0.1");
    // The 40 characters are cut to the first 27 plus three dots, 30 in all.
    object->SetRawText("0123456789012345678901234567890123456789");
    EXPECT_EQ("012345678901234567890123456...", object->GetDescription(0).Str());
    EXPECT_EQ("", object->GetDescription(1).Str());
    object->DoDelete();

    // 31 characters are the longest valid name. SetName itself takes 32 as well; it is Validate
    // that refuses them.
    CFWCfgNetObject* ok = Named(std::string(31, 'a').c_str(), "10.0.0.1");
    EXPECT_TRUE(ok->Validate());
    CFWCfgNetObject* tooLong = Named(std::string(32, 'b').c_str(), "10.0.0.2");
    EXPECT_FALSE(tooLong->Validate());
    EXPECT_NE(std::string::npos, tooLong->GetErrorText().Str().find("networkobject"));
    CFWCfgNetObject* auth = Named("staffnet", "10.0.0.3");
    auth->SetUserAuthGroups(std::string(1024, 'u').c_str());
    EXPECT_FALSE(auth->Validate());
    EXPECT_NE(std::string::npos, auth->GetErrorText().Str().find("user authentication"));
    // Replacing the overlong text makes the same object valid again, so the earlier failure leaves
    // nothing behind.
    auth->SetUserAuthGroups("staff, admins");
    EXPECT_TRUE(auth->Validate());
    CFWCfgNetObject* dup = Named("dup", "10.0.0.4");
    CFWCfgNetObject* dup2 = static_cast<CFWCfgNetObject*>(m_sect->CreateItem());
    dup2->SetName("DUP");
    // A duplicate name is thrown, not answered with false. The exception carries code 2 and the
    // object that already holds the name, compared without case.
    try {
        dup2->Validate();
        ADD_FAILURE() << "no duplicate-name error";
    } catch (CFWCfgItemException* e) {
        EXPECT_EQ(2u, e->m_code);
        EXPECT_EQ(dup, e->m_other);
        delete e;
    }
}

TEST_F(NetObjects, DeletedMembersLeaveTheirGroups)
{
    CFWCfgNetObject* a = Named("a", "10.0.0.1");
    CFWCfgNetObject* b = Named("b", "10.0.0.2");
    CFWCfgNetObject* group = Named("g", "a, -b");
    b->DoDelete();
    EXPECT_EQ("a", group->GetMemberText().Str());
    // When the last member goes, the group falls back to its old text. An empty object would cover
    // every address, and a rule using it would suddenly match everything.
    a->DoDelete();
    EXPECT_EQ(0, group->GetMemberCount());
    EXPECT_EQ("a", group->GetText().Str());  // kept as raw text, never 0.0.0.0
    EXPECT_EQ("g  a\r\n", group->GetCfgText().Str());
}

// An excluded member that is deleted leaves the group with the other members and their marks.
TEST_F(NetObjects, AnExcludedMemberThatGoesLeavesTheOtherMarks)
{
    Named("a", "10.0.0.1");
    CFWCfgNetObject* b = Named("b", "10.0.0.2");
    CFWCfgNetObject* c = Named("c", "10.0.0.3");
    CFWCfgNetObject* group = Named("g", "a, -b, -c");
    ASSERT_TRUE(group->IsExcluded(b) && group->IsExcluded(c));
    // c moves from the third place to the second and must still be excluded. Otherwise the group
    // would turn from a without c into a and c.
    b->DoDelete();
    EXPECT_EQ(2, group->GetMemberCount());
    EXPECT_TRUE(group->IsExcluded(c));
    EXPECT_EQ("a,-c", group->GetMemberText().Str());
}

// A group's members, exclusion marks and user groups go with it: what is made after it, in
// the room it left, starts empty, and the list a resolved literal group was parsed into
// stays with it when it moves to the end of the section.
TEST_F(NetObjects, WhatAGroupHeldGoesWithIt)
{
    CFWCfgNetObject* a = Named("a", "10.0.0.1");
    CFWCfgNetObject* b = Named("b", "10.0.0.2");
    CFWCfgNetObject* group = Named("g", "a, -b");
    group->SetUserAuthGroups("staff");
    ASSERT_EQ(1, a->GetReferrerCount());
    group->DoDelete();
    // The excluded member is registered like the included one, so both counts have to fall back to
    // 0.
    EXPECT_EQ(0, a->GetReferrerCount());
    EXPECT_EQ(0, b->GetReferrerCount());

    for (const char* name : {"n1", "n2", "n3"}) {
        CFWCfgNetObject* next = Named(name, "10.0.0.3");
        EXPECT_EQ(0, next->GetMemberCount()) << name;
        EXPECT_FALSE(next->IsExcluded(b)) << name;
        EXPECT_EQ("", next->GetUserAuthGroups().Str()) << name;
        EXPECT_EQ(next, m_sect->FindByName(name, true, false)) << name;
    }
    EXPECT_EQ(nullptr, m_sect->FindByName("g", true, false));

    int status = 0;
    // The same expression as g had, but now resolved as a literal: the object is made by the
    // section and moved to its end with its members and marks.
    CFWCfgNetObject* list = m_sect->ResolveAddress("a,-b", &status);
    ASSERT_NE(nullptr, list);
    EXPECT_EQ("a,-b", list->GetMemberText().Str());
    EXPECT_TRUE(list->IsExcluded(b));
    EXPECT_EQ(list, m_sect->GetItem(m_sect->GetItemCount() - 1));
    EXPECT_EQ(list, m_sect->ResolveAddress("a,-b", &status));
    // The second call found the existing list. Had it left another list behind, b would count two
    // referrers.
    EXPECT_EQ(1, b->GetReferrerCount());
}

// The indexes give exactly what a plain scan of the section gives.
CFWCfgNetObject* ScanRange(CFWCfgSect* sect, uint32_t low, uint32_t high)
{
    for (int i = 0; i < sect->GetItemCount(); ++i) {
        auto* o = static_cast<CFWCfgNetObject*>(sect->GetItem(i));
        IpRange r = o->GetOwnRange();
        // Groups and commented-out objects do not take part in a range lookup. The first match in
        // section order wins, which is the rule the index has to reproduce.
        if (!o->IsGroup() && !o->IsComment() && r.first == low && r.last == high)
            return o;
    }
    return nullptr;
}

CFWCfgNetObject* ScanGroup(CFWCfgSect* sect, CFWCfgNetObject* group)
{
    // An object without members is not a group, so it has no equal group.
    if (group->GetMemberCount() == 0)
        return nullptr;
    for (int i = 0; i < sect->GetItemCount(); ++i) {
        auto* o = static_cast<CFWCfgNetObject*>(sect->GetItem(i));
        // Comparing the texts as well makes the order and the exclusion marks count, and the group
        // is not its own match.
        if (o != group && o->IsGroup() && !o->IsComment() && o->HasSameMembers(group) &&
            o->GetMemberText() == group->GetMemberText())
            return o;
    }
    return nullptr;
}

// Few addresses make long chains under one key; many make the range index grow, share
// probe runs and close gaps as keys leave. Now and then a stretch of steps looks nothing up:
// the objects made or changed meanwhile wait to be filed, and some of them are deleted from
// the middle of that list.
TEST_F(NetObjects, IndexesAgreeWithScans)
{
    struct Case {
        unsigned seed;
        uint32_t addresses;
        int steps;
    };
    // Fixed seeds give the same edits on each run; mt19937 is fully specified, and plain
    // remainders avoid the library's own distributions, which may differ.
    for (const Case& c : {Case{42, 6, 3000}, Case{43, 40, 3000}, Case{44, 3000, 6000}}) {
        SCOPED_TRACE(c.addresses);
        // Deletes from the front until the section is empty. DoDelete takes the object out of the
        // section, so index 0 is a new object each time.
        while (m_sect->GetItemCount() > 0)
            static_cast<CFWCfgNetObject*>(m_sect->GetItem(0))->DoDelete();
        std::mt19937 rng(c.seed);
        std::vector<CFWCfgNetObject*> objects;
        auto host = [&] { return Ip_FromHost(0x0a000000u + rng() % c.addresses); };
        auto address = [&] {
            char text[16];
            return std::string(Ip_ToText(text, sizeof text, host()));
        };
        for (int step = 0; step < c.steps; ++step) {
            // The last 20 of each 100 steps are quiet: edits go on, but the lookups at the end of
            // the loop are skipped.
            const bool quiet = step % 100 >= 80;
            int op = static_cast<int>(rng() % 8);
            // Three of eight draws create and one deletes, so the section grows on the whole.
            // Below four objects a step creates one, which also keeps the remainders by
            // objects.size() from dividing by zero.
            if (op <= 2 || objects.size() < 4) {
                auto* o = static_cast<CFWCfgNetObject*>(m_sect->CreateItem());
                o->SetName(("o" + std::to_string(step)).c_str());
                if (rng() % 3 == 0 && objects.size() >= 2) {
                    // Both names may be drawn from the same object, so lists that repeat a name
                    // occur too.
                    std::string list = objects[rng() % objects.size()]->GetName().Str() + "," +
                                       objects[rng() % objects.size()]->GetName().Str();
                    o->SetAddress(list.c_str());
                } else {
                    o->SetAddress(address().c_str());
                }
                objects.push_back(o);
            } else if (op == 3) {
                CFWCfgNetObject* o = objects[rng() % objects.size()];
                // Can turn a group into a plain object, which then has to change from one index to
                // the other.
                o->SetAddress(address().c_str());
            } else if (op == 4) {
                size_t i = rng() % objects.size();
                // In quiet stretches half of the deletions pick one of the eight newest objects,
                // which are likely to be still waiting to be filed.
                if (quiet && rng() % 2 == 0)
                    i = objects.size() - 1 - rng() % std::min<size_t>(objects.size(), 8);
                objects[i]->DoDelete();
                // The pointer leaves the vector in the same step as the object is deleted, so
                // later draws cannot reach it.
                objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(i));
            } else if (op == 5) {
                CFWCfgNetObject* o = objects[rng() % objects.size()];
                // Moving an object to the front changes which of several equal ones comes first,
                // without changing its value.
                m_sect->MoveItemBefore(o, m_sect->GetItem(0));
            } else if (op == 6) {
                // Switching the flag takes the object out of the lookups or brings it back.
                objects[rng() % objects.size()]->SetCommentFlag(static_cast<int>(rng() % 2));
            } else {
                CFWCfgNetObject* o = objects[rng() % objects.size()];
                // The step number makes the new name unique, so the name check below has one right
                // answer.
                o->SetName(("r" + std::to_string(step)).c_str());
            }
            // The end of a load sizes the indexes to what they hold; they grow again after.
            if (step % 700 == 699)
                m_sect->Link();
            if (quiet)
                continue;
            uint32_t low = host();
            // An ASSERT, as a wrong index would make the later steps fail for the same reason.
            ASSERT_EQ(ScanRange(m_sect, low, low), m_sect->FindByRange(low, low)) << step;
            CFWCfgNetObject* probe = objects[rng() % objects.size()];
            ASSERT_EQ(ScanGroup(m_sect, probe), m_sect->FindEqualGroup(probe)) << step;
            CFWCfgNetObject* named = objects[rng() % objects.size()];
            ASSERT_EQ(named, m_sect->FindByName(named->GetName(), true, false) == named
                                 ? named
                                 : static_cast<CFWCfgNetObject*>(m_sect->FindByName(named->GetName(), true, false)));
        }
    }
}

// Generated literals against python3's ipaddress: networks strictly (no host bits), ranges in
// order, masks contiguous.
TEST_F(NetObjects, LiteralsAgreeWithPython)
{
    std::mt19937 rng(7);
    std::vector<std::string> texts;
    for (int i = 0; i < 300; ++i) {
        // Numbers are printed without leading zeros, which python3's ipaddress may refuse while
        // this parser accepts them.
        std::string a = std::to_string(rng() % 256) + "." + std::to_string(rng() % 256) + "." +
                        std::to_string(rng() % 4) + "." + std::to_string(rng() % 256);
        std::string b = "10.0." + std::to_string(rng() % 4) + "." + std::to_string(rng() % 256);
        switch (rng() % 4) {
        case 0: texts.push_back(a); break;
        case 1: texts.push_back(a + "/" + std::to_string(rng() % 33)); break;
        case 2: {
            uint32_t len = rng() % 33;
            // Length 0 is handled apart, because shifting a 32-bit value by 32 is undefined in
            // C++.
            uint32_t mask = len ? 0xFFFFFFFFu << (32 - len) : 0;
            // One mask in four gets a bit flipped, mostly giving a mask with a gap. A flip at the
            // edge just gives another valid length: /24 with bit 7 flipped is /25.
            if (rng() % 4 == 0)
                mask ^= 1u << (rng() % 32);
            texts.push_back(a + "/" + std::to_string(mask >> 24) + "." + std::to_string((mask >> 16) & 255) + "." +
                            std::to_string((mask >> 8) & 255) + "." + std::to_string(mask & 255));
            break;
        }
        default: texts.push_back(a + " - " + b); break;
        }
    }
    std::string input;
    for (const std::string& t : texts)
        input += t + "\n";
    // The script prints exactly one line per input line, with bad for a literal it refuses, so
    // that answers and texts can be paired by position.
    auto result = fltest::RunPython(
        "import ipaddress, sys\n"
        "for line in sys.stdin.read().splitlines():\n"
        "    try:\n"
        "        if ' - ' in line:\n"
        "            a, b = line.split(' - ')\n"
        "            a, b = ipaddress.IPv4Address(a), ipaddress.IPv4Address(b)\n"
        "            print('%s %s' % (a, b) if a <= b else 'bad')\n"
        "        else:\n"
        "            n = ipaddress.IPv4Network(line, strict=True)\n"
        "            print('%s %s' % (n.network_address, n.broadcast_address))\n"
        "    except ValueError:\n"
        "        print('bad')\n",
        {}, input);
    ASSERT_EQ(0, result.exitCode) << result.err;
    std::vector<std::string> expected;
    size_t at = 0;
    while (at < result.out.size()) {
        size_t end = result.out.find('\n', at);
        expected.push_back(result.out.substr(at, end - at));
        at = end + 1;
    }
    // Stops before the loop below would read past the shorter list.
    ASSERT_EQ(texts.size(), expected.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        auto* o = static_cast<CFWCfgNetObject*>(m_sect->CreateItem());
        // Goes straight to ParseLiteral, so neither names nor lists take part in the comparison.
        int ok = o->ParseLiteral(texts[i].c_str());
        std::string got = "bad";
        if (ok) {
            char a[16], b[16];
            IpRange r = o->GetOwnRange();
            got = std::string(Ip_ToText(a, sizeof a, r.first)) + " " + Ip_ToText(b, sizeof b, r.last);
        }
        EXPECT_EQ(expected[i], got) << texts[i];
        // A plain address that parses must also be accepted as a host, so these texts take the
        // second way as well.
        if (ok && texts[i].find(" - ") == std::string::npos && texts[i].find('/') == std::string::npos) {
            CFWCfgNetObject* host = m_sect->FindOrCreateHost(texts[i].c_str());
            ASSERT_NE(nullptr, host) << texts[i];
        }
        o->DoDelete();
    }
}

}  // namespace
