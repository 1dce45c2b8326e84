// Sections: name lookups and uniqueness, duplicate names while loading, the XML pass
// names and comment groups, moving entries, named sub-sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "ModelFixture.h"
#include "cfgmodel/core/CFWCfgException.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgText.h"

namespace {

// What a section loader does with each row's name check.
void LoadCheck(CFWCfgSect* section, CFWCfgItem* entry)
{
    try {
        section->ValidateItem(entry);
    } catch (CFWCfgItemException* e) {
        HandleCfgItemException(e);
    }
}

TEST(SectionNames, DuplicateNamesWhileLoadingKeepBothEntries)
{
    CFWCfg doc;
    TestSect* sect = new TestSect(&doc, "NETOBJECTS");
    TestItem* first = sect->Add("LanNet");
    LoadCheck(sect, first);
    TestItem* second = sect->Add("lannet");
    LoadCheck(sect, second);

    ASSERT_EQ(2, sect->GetItemCount());
    EXPECT_FALSE(first->HasPendingError());
    ASSERT_TRUE(second->HasPendingError());
    EXPECT_EQ(2u, second->GetPendingErrorCode());
    EXPECT_STREQ("Error: \r\nThe name specified is already in use.", second->GetPendingErrorText());
    EXPECT_EQ(first, second->GetPendingErrorOther());
    EXPECT_TRUE(doc.HasErrors());

    // Checking again after a rename clears the old error.
    second->SetNameTracked("wan");
    LoadCheck(sect, second);
    EXPECT_FALSE(second->HasPendingError());
}

TEST(SectionNames, UnnamedAndAutoCreatedEntriesNeverClash)
{
    CFWCfg doc;
    TestSect* sect = new TestSect(&doc, "RULES");
    TestItem* auto1 = sect->Add("x");
    auto1->SetAutoCreated(1);
    TestItem* named = sect->Add("X");
    EXPECT_TRUE(sect->ValidateItem(named));
    EXPECT_TRUE(sect->ValidateItem(sect->Add("")));
    EXPECT_TRUE(sect->ValidateItem(sect->Add("")));
}

TEST(SectionNames, LookupsFollowRenamesAndParents)
{
    CFWCfg global;
    CFWCfg gateway;
    TestSect* parent = new TestSect(&global, "SERVICES");
    TestSect* sect = new TestSect(&gateway, "SERVICES", parent);
    TestItem* http = parent->Add("http");
    TestItem* ssh = sect->Add("ssh");
    TestItem* dup = sect->Add("ssh");

    EXPECT_EQ(ssh, sect->FindItem("SSH"));  // the first of two
    EXPECT_EQ(nullptr, sect->FindItem("http"));
    EXPECT_EQ(http, sect->FindItemInherited("HTTP", true));
    EXPECT_EQ(nullptr, sect->FindItemInherited("http", false));
    EXPECT_EQ(nullptr, sect->FindItemInherited("", true));
    EXPECT_TRUE(sect->IsNameUsed("  ssh ", false, ssh));
    EXPECT_TRUE(sect->IsNameUsed("http", true, nullptr));
    EXPECT_FALSE(sect->IsNameUsed("http", false, nullptr));

    // Renamed through the setter, through SetName, through Rename.
    ssh->SetNameTracked("secure");
    EXPECT_EQ(dup, sect->FindItem("ssh"));
    EXPECT_EQ(ssh, sect->FindItem("secure"));
    dup->SetName("telnet");
    EXPECT_EQ(nullptr, sect->FindItem("ssh"));
    EXPECT_EQ(1, dup->RenameTo(" remote "));
    EXPECT_STREQ("remote", sect->renamingTo);
    EXPECT_STREQ("telnet", sect->renamedFrom);
    EXPECT_EQ(dup, sect->FindItem("REMOTE"));
    EXPECT_EQ(0, dup->RenameTo("remote"));

    // A name used by an inherited entry is a duplicate too.
    TestItem* again = sect->Add("Http");
    LoadCheck(sect, again);
    EXPECT_TRUE(again->HasPendingError());
    EXPECT_EQ(http, again->GetPendingErrorOther());

    // The first in list order wins, also after moves and removals.
    TestItem* third = sect->Add("remote");
    EXPECT_TRUE(sect->MoveItemBefore(third, ssh));
    EXPECT_EQ(third, sect->FindItem("remote"));
    third->DoDelete();
    EXPECT_EQ(dup, sect->FindItem("remote"));
}

// The first entry in list order whose name equals the name in any case, found by a walk.
TestItem* FirstNamed(CFWCfgSect* sect, const char* name)
{
    for (int i = 0; i < sect->GetItemCount(); ++i) {
        auto* entry = static_cast<TestItem*>(sect->GetItem(i));
        if (entry->m_name.CompareNoCase(name) == 0)
            return entry;
    }
    return nullptr;
}

TEST(SectionNames, NamesSharingAHashStayApart)
{
    // "n512789" and "n749192" have the same full hash; "n512788" and "n749193" too.
    CFWCfg doc;
    TestSect* sect = new TestSect(&doc, "NETOBJECTS");
    const char* probes[] = {"n512789", "N749192", "n512788", "n749193", "other"};
    auto check = [&](const char* step) {
        for (const char* name : probes)
            EXPECT_EQ(FirstNamed(sect, name), sect->FindItem(name)) << step << ": " << name;
    };
    TestItem* a = sect->Add("n512789");
    TestItem* b = sect->Add("N749192");
    check("both added");
    TestItem* c = sect->Add("n749192");
    check("a second of one name");
    a->SetNameTracked("n749193");
    check("renamed to a name of the other pair");
    b->DoDelete();
    check("the first of a chain removed");
    c->SetNameTracked("n512789");
    sect->Add("n749192");
    check("names taken again");
    EXPECT_TRUE(sect->MoveItemBefore(c, a));
    sect->Add("N512789");
    check("moved before, then one appended");
    a->DoDelete();
    c->DoDelete();
    check("all of two names removed");
}

TEST(SectionNames, ManyRenamesAndRemovalsKeepLookupsRight)
{
    // Every rename takes an entry out of one chain and into another; chains leave the table
    // and their slots are taken again while lookups go on. Now and then the table is fitted
    // to its chains, as after a load, and grows again from there.
    CFWCfg doc;
    TestSect* sect = new TestSect(&doc, "NETOBJECTS");
    std::mt19937 random(49);
    std::vector<TestItem*> live;
    std::vector<CString> gone;
    for (int i = 0; i < 300; ++i) {
        CString name;
        name.Format("Host%d", i % 250);  // some names twice
        live.push_back(sect->Add(name));
    }
    for (int step = 0; step < 6000; ++step) {
        if (step % 500 == 0)
            sect->FitToEntries();
        TestItem* entry = live[random() % live.size()];
        unsigned op = random() % 8;
        CString name;
        name.Format(random() % 2 ? "r%d" : "R%d", step);
        if (op < 5) {
            gone.push_back(entry->m_name);
            entry->SetNameTracked(name);
        } else if (op == 5) {
            gone.push_back(entry->m_name);
            live.erase(std::find(live.begin(), live.end(), entry));
            entry->DoDelete();
            live.push_back(sect->Add(name));
        } else if (op == 6) {
            ASSERT_EQ(FirstNamed(sect, entry->m_name), sect->FindItem(entry->m_name)) << "step " << step;
        } else {
            const CString& old = gone.empty() ? name : gone[random() % gone.size()];
            ASSERT_EQ(FirstNamed(sect, old), sect->FindItem(old)) << "step " << step << ": " << old.GetString();
        }
    }
    for (TestItem* entry : live)
        EXPECT_EQ(FirstNamed(sect, entry->m_name), sect->FindItem(entry->m_name));
    for (const CString& old : gone)
        EXPECT_EQ(FirstNamed(sect, old), sect->FindItem(old));
}

TEST(SectionNames, ChainsOfFewNamesStayInListOrderThroughMovesRenamesAndRemovals)
{
    // Few names, so every name has a long chain: entries join chains in the middle and at
    // the front, chains lose their first and last entries and leave the table, names change
    // case only, and moves put the chains in order again; after each step every name finds
    // the first entry of that name in the list.
    CFWCfg doc;
    TestSect* sect = new TestSect(&doc, "NETOBJECTS");
    std::mt19937 random(7);
    const char* names[] = {"a", "B", "lan.net", "LAN.NET", "wan", "dmz", "Dmz", "host1", "host2", "n512789", "n749192"};
    auto pick = [&] { return names[random() % std::size(names)]; };
    std::vector<TestItem*> live;
    for (int i = 0; i < 40; ++i)
        live.push_back(sect->Add(pick()));
    for (int step = 0; step < 3000; ++step) {
        TestItem* entry = live[random() % live.size()];
        switch (random() % 5) {
        case 0:
            entry->SetNameTracked(pick());
            break;
        case 1:
            live.erase(std::find(live.begin(), live.end(), entry));
            entry->DoDelete();
            if (live.empty())
                live.push_back(sect->Add(pick()));
            break;
        case 2:
            live.push_back(sect->Add(pick()));
            break;
        case 3:
            ASSERT_TRUE(sect->MoveItemBefore(entry, random() % 4 ? live[random() % live.size()] : nullptr));
            break;
        default: {
            CString upper = entry->m_name;
            upper.MakeUpper();
            entry->SetNameTracked(upper == entry->m_name ? CString(pick()) : upper);
            break;
        }
        }
        for (const char* name : names) {
            TestItem* first = FirstNamed(sect, name);
            ASSERT_EQ(first, sect->FindItem(name)) << "step " << step << ": " << name;
            ASSERT_EQ(first != nullptr, sect->IsNameUsed(name, false, nullptr)) << "step " << step << ": " << name;
        }
    }
}

TEST(SectionNames, KeysAnswerByTheirEntriesNamesInAnyCase)
{
    // The index keeps no text of its own: each step below is followed by lookups in other
    // cases and by the name check of a second entry of a name.
    CFWCfg doc;
    TestSect* sect = new TestSect(&doc, "NETOBJECTS");
    TestItem* a = sect->Add("Gate.Way");
    TestItem* b = sect->Add("GATE.way");
    TestItem* c = sect->Add("dmz");
    struct Lookup {
        const char* name;
        TestItem* found;
    };
    auto check = [&](const char* step, std::initializer_list<Lookup> lookups) {
        for (const Lookup& lookup : lookups)
            EXPECT_EQ(lookup.found, sect->FindItem(lookup.name)) << step << ": " << lookup.name;
    };
    check("loaded", {{"gate.way", a}, {"GATE.WAY", a}, {"Dmz", c}, {"gate", nullptr}, {"gate.wa", nullptr}});

    // The first of a chain changes case only: the chain and its order stay.
    a->SetNameTracked("gate.WAY");
    check("case changed", {{"Gate.Way", a}});
    LoadCheck(sect, b);
    EXPECT_EQ(a, b->GetPendingErrorOther());

    // Renamed without telling the section: the old name still finds the next entry, and the
    // new one finds the entry once a lookup has seen it stale.
    a->m_name = "inside";
    check("renamed quietly", {{"gate.way", b}, {"INSIDE", a}});

    // Every entry of a name gone, then the name taken again, by a new and by a renamed entry.
    b->DoDelete();
    check("last of a name removed", {{"gate.way", nullptr}, {"inside", a}});
    TestItem* d = sect->Add("GATE.WAY");
    check("name taken again", {{"Gate.Way", d}});
    c->SetNameTracked("gate.way");
    check("renamed into it", {{"gate.way", c}, {"dmz", nullptr}});
    LoadCheck(sect, d);
    EXPECT_EQ(c, d->GetPendingErrorOther());  // c comes first in the list

    // The only entry of a key renamed away and back.
    a->SetNameTracked("outside");
    a->SetNameTracked("Inside");
    check("away and back", {{"inside", a}, {"outside", nullptr}});
    EXPECT_TRUE(sect->IsNameUsed("INSIDE", false, nullptr));
    EXPECT_FALSE(sect->IsNameUsed("inside", false, a));
}

TEST(SectionNames, ErrorMessagesOfTheCodes)
{
    EXPECT_STREQ("why", FormatCfgErrorMessage(0, "why"));
    EXPECT_STREQ("Internal error.", FormatCfgErrorMessage(0, ""));
    EXPECT_STREQ("Error: why\r\nInternal error.", FormatCfgErrorMessage(1, "why"));
    EXPECT_STREQ("Error: \r\nThe name specified is already in use.", FormatCfgErrorMessage(2, nullptr));
    EXPECT_STREQ("Error: x\r\n", FormatCfgErrorMessage(7, "x"));

    // Only a duplicate name is kept; any other error leaves the parser.
    CFWCfg doc;
    TestSect* sect = new TestSect(&doc, "S");
    TestItem* entry = sect->Add("e");
    CFWCfgItemException* passedOn = nullptr;
    try {
        try {
            ThrowCfgItemError(1, entry, nullptr, "bad");
        } catch (CFWCfgItemException* e) {
            HandleCfgItemException(e);
        }
    } catch (CFWCfgItemException* e) {
        passedOn = e;
    }
    ASSERT_NE(nullptr, passedOn);
    EXPECT_STREQ("Error: bad\r\nInternal error.", passedOn->m_text);
    delete passedOn;
    EXPECT_TRUE(entry->HasPendingError());
    EXPECT_EQ(1u, entry->GetPendingErrorCode());
}

TEST(XmlPass, DottedNamesBecomeUniqueForThePassAndComeBack)
{
    CFWCfg doc;
    TestSect* sect = new TestSect(&doc, "NETOBJECTS");
    sect->Add("netab");
    TestItem* dotted = sect->Add("net.a.b");
    TestItem* digit = sect->Add("1.2.3.4");
    TestItem* plain = sect->Add("lan");
    TestItem* other = sect->Add("n.et.ab");

    sect->BeginWrite(0x100);
    EXPECT_STREQ("netab1", dotted->GetName());
    EXPECT_STREQ("netab2", other->GetName());
    EXPECT_STREQ("1.2.3.4", digit->GetName());
    EXPECT_STREQ("lan", plain->GetName());
    EXPECT_TRUE(plain->GetSavedName().IsEmpty());
    EXPECT_EQ(dotted, sect->FindItem("netab1"));
    sect->EndWrite(0x100);
    EXPECT_STREQ("net.a.b", dotted->GetName());
    EXPECT_STREQ("n.et.ab", other->GetName());
    EXPECT_EQ(dotted, sect->FindItem("NET.A.B"));

    // A name changed by the user between two passes is not brought back.
    dotted->SetName("1.1");
    sect->BeginWrite(0x100);
    sect->EndWrite(0x100);
    EXPECT_STREQ("1.1", dotted->GetName());
}

// Named sub-sections take dot-free names for the XML pass as entries do: the dots removed, then
// numbered while a sub-section of the group, or of the parent document's group, holds the name in
// any letters. The 8.x names still find them during the pass and the pass's names do not; the end
// gives every name back without a rename (no rename hook runs, nothing is marked), and section
// names never change.
TEST(XmlPass, DottedSubSectionNamesBecomeUniqueForThePassAndComeBack)
{
    CFWCfg parentDoc;
    TestGroup* inherited = new TestGroup(&parentDoc, "TABLES");
    inherited->AddSubSect(new TestSubSect(&parentDoc, "ab"));
    CFWCfg doc;
    TestGroup* group = new TestGroup(&doc, "TABLES", inherited);
    const struct {
        const char* name;
        const char* inPass;
        const char* findsIt;  // another spelling of the 8.x name
    } cases[] = {
        {"ViaDsl", "ViaDsl", "VIADSL"},  {"via.dsl", "viadsl1", "Via.Dsl"}, {"VIA.D.SL", "VIADSL2", "via.d.sl"},
        {"a.b", "ab1", "A.B"},           {"1.2", "1.2", "1.2"},            {"x.y", "xy", "X.y"},
    };
    std::vector<TestSubSect*> subSects;
    for (const auto& c : cases) {
        subSects.push_back(new TestSubSect(&doc, c.name));
        group->AddSubSect(subSects.back());
    }
    group->ClearSectionMarks();

    group->BeginWrite(0x100);
    for (size_t i = 0; i < subSects.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_STREQ(cases[i].inPass, subSects[i]->GetSubSectName());
        EXPECT_EQ(subSects[i], group->FindSubSect(cases[i].findsIt));
        EXPECT_STREQ(CString("TABLE_") + cases[i].name, subSects[i]->GetName());
    }
    EXPECT_EQ(nullptr, group->FindSubSect("viadsl1"));
    EXPECT_EQ(nullptr, group->FindSubSect("xy"));
    group->EndWrite(0x100);

    for (size_t i = 0; i < subSects.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_STREQ(cases[i].name, subSects[i]->GetSubSectName());
        EXPECT_EQ(subSects[i], group->FindSubSect(cases[i].findsIt));
        EXPECT_EQ(1, subSects[i]->subSectRenames);  // its first naming only
        EXPECT_FALSE(subSects[i]->IsModified());
    }
    EXPECT_FALSE(group->IsModified());
    EXPECT_STREQ("ab", inherited->GetSubSect(0)->GetSubSectName());
}

TEST(XmlPass, CommentEntriesFormOneGroupPerBlock)
{
    CFWCfg doc;
    TestSect* sect = new TestSect(&doc, "RULES");
    const char* lines[] = {"first <line>", "second", "third"};
    std::vector<TestItem*> comments;
    for (const char* line : lines) {
        TestItem* c = sect->Add("");
        c->SetComment(line);
        c->SetCommentFlag(1);
        comments.push_back(c);
    }
    TestItem* r1 = sect->Add("r1");
    TestItem* r2 = sect->Add("r2");
    TestItem* c4 = sect->Add("");
    c4->SetComment("later");
    c4->SetCommentFlag(1);
    TestItem* r3 = sect->Add("r3");

    ResetCommentGroupId();
    sect->BeginWrite(0x100);
    EXPECT_EQ(0, comments[0]->GetCommentGroup());
    EXPECT_EQ(0, comments[1]->GetCommentGroup());
    EXPECT_EQ(1, comments[2]->GetCommentGroup());
    EXPECT_STREQ("first &lt;line&gt;&#13;&#10;second&#13;&#10;third", comments[2]->GetComment());
    EXPECT_EQ(1, r1->GetCommentGroup());
    EXPECT_EQ(1, r2->GetCommentGroup());
    EXPECT_EQ(2, c4->GetCommentGroup());
    EXPECT_EQ(2, r3->GetCommentGroup());
    sect->EndWrite(0x100);
    EXPECT_EQ(0, r1->GetCommentGroup());
    EXPECT_TRUE(comments[2]->GetComment().IsEmpty());
}

// The end of a pass gives back only the names it changed and ends every entry's comment state
// at once; an entry removed during the pass makes its section walk all entries instead. Either
// way the document is as before the pass, and the next pass gives the same names and groups.
TEST(XmlPass, NamesAndCommentsComeBackInEverySectionTheWriteRenamed)
{
    CFWCfg doc;
    TestSect* objects = new TestSect(&doc, "NETOBJECTS");
    TestSect* rules = new TestSect(&doc, "RULES");
    TestItem* dottedObject = objects->Add("net.a");
    TestItem* plainObject = objects->Add("neta");
    TestItem* objectComment = objects->Add("");
    objectComment->SetComment("objects");
    objectComment->SetCommentFlag(1);
    TestItem* afterComment = objects->Add("wan");
    TestItem* ruleComment = rules->Add("");
    ruleComment->SetComment("rules");
    ruleComment->SetCommentFlag(1);
    TestItem* dottedRule = rules->Add("allow.web");
    TestItem* lastRule = rules->Add("drop.all");

    for (bool removeDuringPass : {false, true}) {
        SCOPED_TRACE(removeDuringPass ? "an entry removed during the pass" : "no change during the pass");
        // Renamed by the pass and gone before its end: the walk over all entries gives the names back.
        TestItem* goner = removeDuringPass ? rules->Add("tmp.rule") : nullptr;
        ResetCommentGroupId();
        objects->BeginWrite(0x100);
        rules->BeginWrite(0x100);
        EXPECT_STREQ("neta1", dottedObject->GetName());
        EXPECT_STREQ("allowweb", dottedRule->GetName());
        EXPECT_STREQ("dropall", lastRule->GetName());
        EXPECT_EQ(1, objectComment->GetCommentGroup());
        EXPECT_EQ(1, afterComment->GetCommentGroup());
        EXPECT_EQ(2, ruleComment->GetCommentGroup());
        EXPECT_EQ(2, lastRule->GetCommentGroup());
        EXPECT_STREQ("rules", ruleComment->GetComment());
        if (goner) {
            EXPECT_STREQ("tmprule", goner->GetName());
            goner->DoDelete();
        }
        objects->EndWrite(0x100);
        rules->EndWrite(0x100);

        EXPECT_STREQ("net.a", dottedObject->GetName());
        EXPECT_STREQ("neta", plainObject->GetName());
        EXPECT_STREQ("allow.web", dottedRule->GetName());
        EXPECT_STREQ("drop.all", lastRule->GetName());
        EXPECT_EQ(dottedRule, rules->FindItem("ALLOW.WEB"));
        EXPECT_EQ(nullptr, rules->FindItem("allowweb"));
        for (TestItem* entry : {dottedObject, dottedRule, lastRule})
            EXPECT_TRUE(entry->GetSavedName().IsEmpty());
        for (TestItem* entry : {objectComment, afterComment, ruleComment, lastRule}) {
            EXPECT_EQ(0, entry->GetCommentGroup());
            EXPECT_TRUE(entry->GetComment().IsEmpty());
        }
        EXPECT_STREQ("rules", ruleComment->GetOwnComment());
    }
    EXPECT_EQ(3, rules->GetItemCount());
}

// A section without dotted names and comment entries leaves its entries alone before the pass.
// A dotted name or a comment entry that came in any way (added, renamed before or after a lookup
// filed the name, flagged after it was added) still takes its part of the pass.
TEST(XmlPass, EveryWayADottedNameOrACommentComesInIsSeen)
{
    struct Case {
        const char* what;
        std::function<TestItem*(TestSect*)> make;
        const char* nameInPass;  // of the entry made
        long groupInPass;        // of the entry made
    };
    const Case cases[] = {
        {"added with a dotted name", [](TestSect* s) { return s->Add("a.b"); }, "ab", 0},
        {"added with a dotted name and looked up",
         [](TestSect* s) {
             TestItem* e = s->Add("a.b");
             EXPECT_EQ(e, s->FindItem("A.B"));
             return e;
         },
         "ab", 0},
        {"filed plain, then given a dotted name",
         [](TestSect* s) {
             TestItem* e = s->Add("x");
             EXPECT_EQ(e, s->FindItem("x"));
             e->SetNameTracked("a.b");
             return e;
         },
         "ab", 0},
        {"renamed to a dotted name and looked up",
         [](TestSect* s) {
             TestItem* e = s->Add("x");
             EXPECT_EQ(e, s->FindItem("x"));
             e->RenameTo("a.b");
             EXPECT_EQ(e, s->FindItem("a.b"));
             return e;
         },
         "ab", 0},
        {"flagged as a comment after it was added",
         [](TestSect* s) {
             TestItem* e = s->Add("");
             e->SetComment("note");
             e->SetCommentFlag(1);
             return e;
         },
         "", 1},
        {"a dotted name taken away and another given",
         [](TestSect* s) {
             TestItem* gone = s->Add("c.d");
             EXPECT_EQ(gone, s->FindItem("c.d"));
             gone->DoDelete();
             TestItem* e = s->Add("y");
             EXPECT_EQ(e, s->FindItem("y"));
             e->SetNameTracked("e.f");
             return e;
         },
         "ef", 0},
        {"nothing that needs the walk", [](TestSect* s) { return s->Add("plain_name"); }, "plain_name", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFWCfg doc;
        TestSect* sect = new TestSect(&doc, "RULES");
        TestItem* first = sect->Add("first");
        EXPECT_EQ(first, sect->FindItem("first"));
        TestItem* entry = c.make(sect);
        const CString name = entry->GetName();
        ResetCommentGroupId();
        sect->BeginWrite(0x100);
        EXPECT_STREQ(c.nameInPass, entry->GetName());
        EXPECT_EQ(c.groupInPass, entry->GetCommentGroup());
        EXPECT_STREQ("first", first->GetName());
        sect->EndWrite(0x100);
        EXPECT_STREQ(name, entry->GetName());
        EXPECT_EQ(0, entry->GetCommentGroup());
    }
}

// A section that gives plain names up for the pass: "ca" in any letters for the first free
// numbered form, "Every" for the name "every" (as NETOBJECTS does with all-nets and the keys with
// a certificate's name), while `mayGiveUp` says it may hold one.
class GivingUpSect : public TestSect {
public:
    using TestSect::TestSect;
    bool GivesUpNameForXml(const CFWCfgItem& entry, CString& passName) override
    {
        if (entry.GetName().CompareNoCase("every") == 0 && entry.GetName() != "every")
            passName = "every";
        return entry.GetName().CompareNoCase("ca") == 0 || !passName.IsEmpty();
    }
    bool MayGiveUpNamesForXml() override { return mayGiveUp; }
    bool mayGiveUp = true;
};

// A plain name the section gives up takes its pass name as a dotted name does: the finds by the
// 8.x name answer it during the pass (the first entry of a name when two share it) and its pass
// name finds nothing, and the end gives the name back. A section that says it holds no such
// name leaves its entries alone.
TEST(XmlPass, APlainNameTheSectionGivesUpIsFoundByItsNameBeforeThePass)
{
    CFWCfg doc;
    GivingUpSect* sect = new GivingUpSect(&doc, "KEYS");
    TestItem* ca = sect->Add("CA");
    TestItem* every = sect->Add("Every");
    TestItem* plain = sect->Add("lan");
    TestItem* first = sect->Add("a.b");
    TestItem* second = sect->Add("A.B");
    sect->ClearSectionMarks();

    sect->BeginWrite(0x100);
    const struct {
        TestItem* entry;
        const char* inPass;
        const char* findsIt;  // another spelling of the 8.x name
    } cases[] = {{ca, "CA1", "ca"}, {every, "every", "EVERY"}, {plain, "lan", "LAN"}, {first, "ab", "A.b"},
                 {second, "AB1", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inPass);
        EXPECT_STREQ(c.inPass, c.entry->GetName());
        if (c.findsIt) {
            EXPECT_EQ(c.entry, sect->FindItemBeforeXmlPass(c.findsIt, false));
        }
    }
    EXPECT_EQ(nullptr, sect->FindItemBeforeXmlPass("CA1", false));
    EXPECT_EQ(nullptr, sect->FindItemBeforeXmlPass("ab1", false));
    sect->EndWrite(0x100);
    EXPECT_STREQ("CA", ca->GetName());
    EXPECT_STREQ("Every", every->GetName());
    EXPECT_STREQ("A.B", second->GetName());
    EXPECT_EQ(ca, sect->FindItemBeforeXmlPass("ca", false));

    sect->mayGiveUp = false;
    sect->BeginWrite(0x100);
    EXPECT_STREQ("CA", ca->GetName());
    EXPECT_STREQ("Every", every->GetName());
    EXPECT_STREQ("ab", first->GetName());
    sect->EndWrite(0x100);
}

TEST(XmlPass, FooterFlushesPendingMessages)
{
    CFWCfg doc;
    TestSect* sect = new TestSect(&doc, "ARP");
    FlushCfgMessages();
    EXPECT_STREQ("<!-- END -->\r\n\r\n", sect->GetFooter(0x100));
    EXPECT_STREQ("END\r\n\r\n", sect->GetFooter(0));
    AddCfgMessage(CFGMSG_WARNING, "w");
    EXPECT_STREQ("\r\n<!-- WARNING: w -->\r\n\r\n<!-- END -->\r\n\r\n", sect->GetFooter(0x100));
    sect->SetName("A--B");
    EXPECT_STREQ("\r\n<!-- A- -B -->\r\n", sect->GetHeader(0x102));
    EXPECT_STREQ("\r\nA--B\r\n", sect->GetHeader(0x2));
}

TEST(SectionEntries, MovingEntries)
{
    CFWCfg doc;
    TestSect* sect = new TestSect(&doc, "RULES");
    EXPECT_FALSE(sect->MoveItemBefore(nullptr, nullptr));
    TestItem* a = sect->Add("a");
    EXPECT_TRUE(sect->MoveItemBefore(a, nullptr));
    TestItem* b = sect->Add("b");
    TestItem* c = sect->Add("c");
    auto order = [&] {
        std::string s;
        for (int i = 0; i < sect->GetItemCount(); ++i)
            s += static_cast<TestItem*>(sect->GetItem(i))->m_name.GetString();
        return s;
    };
    EXPECT_TRUE(sect->MoveItemBefore(c, a));
    EXPECT_EQ("cab", order());
    EXPECT_TRUE(sect->MoveItemBefore(c, nullptr));
    EXPECT_EQ("abc", order());
    EXPECT_EQ(2, sect->IndexOfItem(c));
    EXPECT_TRUE(sect->MoveItemBefore(a, c));
    EXPECT_EQ("bac", order());
    b->SetAutoCreated(1);
    EXPECT_FALSE(sect->MoveItemBefore(b, nullptr));
    EXPECT_FALSE(sect->MoveItemBefore(a, b));
    EXPECT_EQ(-1, sect->IndexOfItem(nullptr));
    EXPECT_EQ(nullptr, sect->GetItem(3));
}

TEST(SectionEntries, PositionsAfterMixedInsertsRemovalsAndMoves)
{
    // Runs of removals with and without reads in between, appends while removed
    // places wait, moves, renames, lookups of repeated and removed names, and removals
    // that empty the end.
    CFWCfg doc;
    TestSect* sect = new TestSect(&doc, "NETOBJECTS");
    std::vector<TestItem*> expected;
    std::mt19937 random(20261214);
    auto pick = [&](size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random); };
    for (int step = 0; step < 3000; ++step) {
        unsigned op = random() % 10;
        if (op < 4 || expected.size() < 2) {
            // Names repeat and come back after removals (a loader keeps duplicates).
            CString name;
            name.Format(random() % 2 ? "n%u" : "N%u", static_cast<unsigned>(random() % 300));
            expected.push_back(sect->Add(name));
        } else if (op < 7) {
            size_t at = op == 6 ? expected.size() - 1 : pick(expected.size());
            TestItem* gone = expected[at];
            expected.erase(expected.begin() + static_cast<long>(at));
            gone->DoDelete();
        } else if (op == 7) {
            size_t from = pick(expected.size());
            size_t before = pick(expected.size());
            TestItem* entry = expected[from];
            TestItem* next = expected[before];
            ASSERT_TRUE(sect->MoveItemBefore(entry, next == entry ? nullptr : next));
            expected.erase(expected.begin() + static_cast<long>(from));
            if (next == entry)
                expected.push_back(entry);
            else
                expected.insert(std::find(expected.begin(), expected.end(), next), entry);
        } else if (op == 8) {
            size_t at = pick(expected.size());
            ASSERT_EQ(expected[at], sect->GetItem(static_cast<int>(at))) << "step " << step;
            ASSERT_EQ(static_cast<int>(at), sect->IndexOfItem(expected[at])) << "step " << step;
            if (random() % 2) {
                // Renamed in place: filed again among the entries of its new name.
                CString name;
                name.Format("n%u", static_cast<unsigned>(random() % 300));
                expected[pick(expected.size())]->SetNameTracked(name);
            }
        } else {
            CString name = expected[pick(expected.size())]->m_name;
            auto first = std::find_if(expected.begin(), expected.end(),
                                      [&](TestItem* e) { return e->m_name.CompareNoCase(name) == 0; });
            ASSERT_EQ(*first, sect->FindItem(name)) << "step " << step;
            CString gone;
            gone.Format("n%u", static_cast<unsigned>(random() % 300));
            bool held = std::any_of(expected.begin(), expected.end(),
                                    [&](TestItem* e) { return e->m_name.CompareNoCase(gone) == 0; });
            ASSERT_EQ(held, sect->FindItem(gone) != nullptr) << "step " << step;
        }
        ASSERT_EQ(static_cast<int>(expected.size()), sect->GetItemCount()) << "step " << step;
        if (step % 97 == 0 || step > 2900) {
            for (size_t i = 0; i < expected.size(); ++i) {
                ASSERT_EQ(expected[i], sect->GetItem(static_cast<int>(i))) << "step " << step;
                ASSERT_EQ(static_cast<int>(i), sect->IndexOfItem(expected[i])) << "step " << step;
            }
            EXPECT_EQ(nullptr, sect->GetItem(static_cast<int>(expected.size())));
        }
    }

    // Removing every other entry front to back, reading a position after each.
    for (size_t i = 0; i < expected.size(); ++i) {
        expected[i]->DoDelete();
        expected.erase(expected.begin() + static_cast<long>(i));
        if (i < expected.size()) {
            ASSERT_EQ(static_cast<int>(i), sect->IndexOfItem(expected[i]));
        }
    }
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(expected[i], sect->GetItem(static_cast<int>(i)));
    // Deleting all, and tearing the document down, with removed places waiting.
    expected.front()->DoDelete();
    sect->DeleteAllItems();
    EXPECT_EQ(0, sect->GetItemCount());
    TestItem* first = sect->Add("first");
    TestItem* again = sect->Add("again");
    sect->Add("last");
    first->DoDelete();
    EXPECT_EQ(0, sect->IndexOfItem(again));
    EXPECT_EQ(again, sect->FindItem("again"));
}

// Reading places changes nothing: two threads that look at a section at once, after removals
// left holes and after a move, each read what one thread alone reads. Before, the first read
// after such a change compacted the list or built its counting tree, and two readers wrote
// over each other.
TEST(SectionEntries, TwoThreadsReadPlacesAtOnceAfterRemovalsAndMoves)
{
    CFWCfg doc;
    TestSect* sect = new TestSect(&doc, "NETOBJECTS");
    std::vector<TestItem*> expected;
    for (int i = 0; i < 4000; ++i) {
        CString name;
        name.Format("n%d", i);
        expected.push_back(sect->Add(name));
    }
    const CFWCfgSect& looked = *sect;
    std::mt19937 random(20261217);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const size_t at = std::uniform_int_distribution<size_t>(0, expected.size() - 2)(random);
        if (round % 3 == 2) {
            // The entry goes to the end.
            TestItem* moved = expected[at];
            ASSERT_TRUE(sect->MoveItemBefore(moved, nullptr));
            expected.erase(expected.begin() + static_cast<long>(at));
            expected.push_back(moved);
        } else {
            expected[at]->DoDelete();
            expected.erase(expected.begin() + static_cast<long>(at));
        }
        std::atomic<int> ready{0};
        std::atomic<bool> wrong{false};
        auto read = [&] {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            for (size_t i = 0; i < expected.size(); i += 7) {
                if (looked.GetItem(static_cast<int>(i)) != expected[i] ||
                    looked.IndexOfItem(expected[i]) != static_cast<int>(i))
                    wrong = true;
            }
        };
        std::thread other(read);
        read();
        other.join();
        ASSERT_FALSE(wrong.load());
        ASSERT_EQ(static_cast<int>(expected.size()), looked.GetItemCount());
    }
}

TEST(SectionEntries, LabelsOfEntriesInMessages)
{
    CFWCfg doc;
    TestSect* sect = new TestSect(&doc, "RULES");
    sect->Add("r1");
    sect->Add("");
    TestItem* third = sect->Add("");
    EXPECT_STREQ("cfgitem (position: 2)", GetCfgItemName(third));
    EXPECT_STREQ("r1", GetCfgItemName(sect->GetItem(0)));
    EXPECT_STREQ("<unnamed>", GetCfgItemName(nullptr));
    EXPECT_STREQ("<!-- TODO: XML for: RULES/r1 -->\r\n", GetCfgItemXml(sect->GetItem(0), 0x100));
}

TEST(SubSections, RenamesAndUniqueNamesInAGroup)
{
    CFWCfg doc;
    TestGroup* group = new TestGroup(&doc, "PBR_TABLES");
    auto* main = new TestSubSect(&doc, "main");
    group->AddSubSect(main);
    EXPECT_EQ(group, main->GetParentObject());
    EXPECT_STREQ("main", main->GetNameSz());

    int before = main->subSectRenames;
    main->RenameSubSect("main");
    EXPECT_EQ(before + 1, main->subSectRenames);
    EXPECT_STREQ("main", main->lastOldSubSectName);

    auto* other = new TestSubSect(&doc, "MAIN");
    group->AddSubSect(other);
    try {
        group->CheckUniqueSubSect(other);
        ADD_FAILURE() << "a second MAIN must clash";
    } catch (CFWCfgSubSectException* e) {
        HandleCfgSubSectException(e);
    }
    EXPECT_TRUE(other->HasSubSectError());
    EXPECT_EQ(2u, other->GetSubSectErrorCode());
    EXPECT_EQ(main, other->GetSubSectErrorOther());
    EXPECT_TRUE(doc.HasErrors());

    EXPECT_EQ(main, group->FindSubSect("MaIn"));
    EXPECT_EQ(main, doc.FindSection("table_MAIN"));
    EXPECT_EQ(1, group->RemoveSubSect(main));
    EXPECT_EQ(0, group->RemoveSubSect(main));
    EXPECT_EQ(1, group->GetSubSectCount());
    EXPECT_EQ(nullptr, group->GetSubSect(1));
    // Section lookups follow removals, renames and new sections.
    EXPECT_EQ(other, doc.FindSection("table_main"));
    other->SetName("TABLE_other");
    EXPECT_EQ(nullptr, doc.FindSection("table_MAIN"));
    EXPECT_EQ(other, doc.FindSection("table_OTHER"));
    auto* again = new TestSubSect(&doc, "main");
    group->AddSubSect(again);
    EXPECT_EQ(again, doc.FindSection("table_MAIN"));
    group->DetachSubSect(again);
    EXPECT_EQ(nullptr, doc.FindSection("table_MAIN"));
    delete again;

    // A plain section holds no sub-sections.
    TestSect* plain = new TestSect(&doc, "ARP");
    auto* refused = new TestSubSect(&doc, "x");
    plain->AddSubSect(refused);
    EXPECT_EQ(0, plain->GetSubSectCount());
    EXPECT_EQ(nullptr, refused->GetParentObject());
    delete refused;
}

TEST(SubSections, UsedObjectsOfAParentDocument)
{
    CFWCfg global;
    CFWCfg gateway;
    TestSect* parent = new TestSect(&global, "SERVICES");
    TestSect* sect = new TestSect(&gateway, "SERVICES", parent);
    TestItem* http = parent->Add("http");
    EXPECT_TRUE(parent->HasUsedObjects(false, nullptr));
    EXPECT_FALSE(parent->HasUsedObjects(false, &gateway));
    TestSect* rules = new TestSect(&gateway, "RULES");
    TestItem* rule = rules->Add("");
    rule->m_ref.SetTarget(http);
    EXPECT_TRUE(parent->HasUsedObjects(false, &gateway));
    EXPECT_TRUE(sect->HasUsedObjects(true, &gateway));
    EXPECT_TRUE(CFWCfgSect::IsUsedByDocument(&gateway, http));
    EXPECT_FALSE(CFWCfgSect::IsUsedByDocument(&global, rule));
    rule->m_ref.SetTarget(nullptr);
    EXPECT_FALSE(CFWCfgSect::IsUsedByDocument(&gateway, http));
}

}  // namespace
