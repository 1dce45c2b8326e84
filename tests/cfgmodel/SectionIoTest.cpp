// Sections read from the parser and written back: comment lines, disabled rows, duplicate
// names, the section and group writers, comment groups, plain-text sections.
#include <gtest/gtest.h>

#include <string>

#include "IoFixture.h"
#include "cfgmodel/core/CFWCfgPlainTextSect.h"
#include "tests/support/CfgParserFake.h"
#include "tests/support/TestSupport.h"

namespace {

// Passed as the flags of the writers; 0 in its place asks for the 8.x text.
constexpr int kXml = CFGWRITE_XML;

// The fake parser's queue, the pending messages and the two counters outlive a document, so they
// are reset before a test. Tests that expect CommentGroup="1" depend on that. A test builds its
// sections, queues records with AddCert, calls Load and then compares entries or written text.
class SectionIo : public ::testing::Test {
protected:
    void SetUp() override
    {
        cfgfake::Reset();
        FlushCfgMessages();
        ResetCommentGroupId();
        ResetAutoObjectNumber();
    }
    void TearDown() override
    {
        cfgfake::Reset();
        FlushCfgMessages();
    }

    // Parses the text with the fake and lets every section read its rows.
    void Load(CFWCfg& doc, const std::string& text)
    {
        // The sections must already be in the document and the records queued, because the loop
        // below only visits sections that exist by then.
        ASSERT_EQ(1, Cfg_ParseBuffer(text.c_str(), text.size()));
        for (int i = 0; i < doc.GetSectionCount(); ++i)
            ASSERT_TRUE(doc.GetSection(i)->Parse());
        // Comes after the loop because the sections take their rows from the parse result.
        Cfg_Cleanup();
    }

    static void AddCert(int32_t line, const char* name, int32_t disabled = 0, const char* file = "a.cer")
    {
        CfgCertRec record = {};
        std::snprintf(record.name, sizeof record.name, "%s", name);
        std::snprintf(record.certFile, sizeof record.certFile, "%s", file);
        cfgfake::Next().certs.push_back({CfgOrigin{disabled, line}, record});
    }

    // Renders the entries in list order: "#text " for a comment entry, "=name(own comment) " for a
    // row. Comment lines A, B, C above row R give "#A #B =R(C) ".
    static std::string Comments(IoSect* sect)
    {
        std::string s;
        for (int i = 0; i < sect->GetItemCount(); ++i) {
            CFWCfgItem* e = sect->GetItem(i);
            s += e->IsComment() ? "#" : "=";
            s += e->IsComment() ? e->GetOwnComment().Str() : e->GetName().Str() + "(" + e->GetOwnComment().Str() + ")";
            s += " ";
        }
        return s;
    }
};

// The comment line directly above a row becomes that row's own comment, and the earlier ones
// become entries of their own. So C goes to R while A and B stand alone. The blank line above S
// gives nothing.
TEST_F(SectionIo, CommentLinesBeforeAndAfterRowsBecomeEntries)
{
    CFWCfg doc;
    auto* sect = new IoSect(&doc, "CERTIFICATES");
    AddCert(5, "R");
    AddCert(7, "S");
    Load(doc, CertText("  # A\r\n  ; B\r\n  # C\r\n  CERT R\r\n\r\n  CERT S\r\n  # T\r\nEND\r\n"));
    // Rows on lines 5 and 7; T follows the last row.
    EXPECT_EQ("#A #B =R(C) =S() #T ", Comments(sect));

    // Both comment marks come back as "#", R's own comment is written on the line above it, and
    // the blank line between the rows is not kept.
    EXPECT_EQ("\r\nCERTIFICATES\r\n"
              "  # A\r\n  # B\r\n  # C\r\n  CERT R { CERTFILE a.cer }\r\n"
              "  CERT S { CERTFILE a.cer }\r\n"
              "  # T\r\nEND\r\n\r\n",
              WriteSections(doc, 0));
}

// Of c0 to c149, the last goes to the row as its own comment and the hundred before it, c49 to
// c148, become entries. The farthest 49, c0 to c48, are dropped, which leaves 100 + 1 = 101
// entries.
TEST_F(SectionIo, AtMostOneHundredCommentEntriesPerBlock)
{
    CFWCfg doc;
    auto* sect = new IoSect(&doc, "CERTIFICATES");
    std::string body;
    for (int i = 0; i < 150; ++i)
        body += "# c" + std::to_string(i) + "\r\n";
    body += "CERT R\r\n";
    AddCert(152, "R");
    Load(doc, CertText(body));
    ASSERT_EQ(101, sect->GetItemCount());
    EXPECT_EQ("c49", sect->GetItem(0)->GetOwnComment().Str());  // the nearest hundred, in order
    EXPECT_EQ("c148", sect->GetItem(99)->GetOwnComment().Str());
    EXPECT_EQ("c149", sect->GetItem(100)->GetOwnComment().Str());
}

TEST_F(SectionIo, ObjectsWithoutALineTakeNoComments)
{
    CFWCfg doc;
    auto* sect = new IoSect(&doc, "CERTIFICATES");
    AddCert(4, "R");
    AddCert(0, "core");
    Load(doc, CertText("# A\r\n# B\r\nCERT R\r\n"));
    EXPECT_EQ("#A =R(B) =core() ", Comments(sect));
}

TEST_F(SectionIo, DisabledRowsAndDuplicateNames)
{
    CFWCfg doc;
    auto* sect = new IoSect(&doc, "CERTIFICATES");
    AddCert(2, "dup");
    // Differs from the first name in case only and is disabled. Neither keeps it from counting as
    // a duplicate.
    AddCert(3, "DUP", 1);
    Load(doc, CertText("CERT dup\r\nREM CERT DUP\r\n"));
    ASSERT_EQ(2, sect->GetItemCount());
    auto* second = sect->GetItem(1);
    EXPECT_FALSE(sect->GetItem(0)->HasPendingError());
    // The later entry stays in the list and carries the error, with code 2 and a pointer to the
    // entry that had the name first.
    ASSERT_TRUE(second->HasPendingError());
    EXPECT_EQ(2u, second->GetPendingErrorCode());
    EXPECT_EQ(sect->GetItem(0), second->GetPendingErrorOther());
    EXPECT_TRUE(doc.HasErrors());

    std::string cfg = WriteSections(doc, 0);
    // The disabled state is a REM prefix in the 8.x text and an attribute in XML, so REM must not
    // show up in the XML.
    EXPECT_NE(std::string::npos, cfg.find("  REM CERT DUP { CERTFILE a.cer }\r\n"));
    std::string xml = WriteSections(doc, kXml);
    EXPECT_NE(std::string::npos, xml.find("  <Certificate Name=\"DUP\" File=\"a.cer\"  disabled=\"1\" />\r\n"));
    EXPECT_EQ(std::string::npos, xml.find("REM"));
}

TEST_F(SectionIo, OtherItemErrorsLeaveTheParse)
{
    CFWCfg doc;
    auto* sect = new IoSect(&doc, "CERTIFICATES");
    AddCert(2, "boom");
    std::string text = CertText("CERT boom\r\n");
    // Parses by hand instead of through Load, because the exception has to be caught around Parse
    // itself.
    ASSERT_EQ(1, Cfg_ParseBuffer(text.c_str(), text.size()));
    try {
        sect->Parse();
        ADD_FAILURE() << "the error did not leave Parse";
    } catch (CFWCfgItemException* e) {
        EXPECT_EQ(0u, e->m_code);
        // The exception is thrown as a pointer, so whoever catches it for good must delete it.
        delete e;
    }
    Cfg_Cleanup();
}

TEST_F(SectionIo, HeadersAndDescriptionsInBothModes)
{
    CFWCfg doc;
    auto* sect = new IoSect(&doc, "CERTIFICATES");
    sect->SetDescription("Certificates -- keys");
    EXPECT_EQ("Certificates -- keys\r\nCERTIFICATES\r\n", sect->GetHeader(0).Str());
    // XML forbids "--" inside a comment, so the hyphens are written apart; the 8.x header keeps
    // them as they are.
    EXPECT_EQ("<!-- Certificates - - keys -->\r\n<!-- CERTIFICATES -->\r\n", sect->GetHeader(kXml).Str());
    // A header without a description starts with an empty line; with one, the description takes
    // that place.
    EXPECT_EQ("\r\n<!-- CERTIFICATES -->\r\n", sect->GetHeader(kXml | CFGWRITE_NO_DESCRIPTIONS).Str());
}

TEST_F(SectionIo, SectionWithoutDocumentWritesNothing)
{
    IoSect orphan(nullptr, "X");
    CString out;
    CFWCfgDocList documents;
    EXPECT_FALSE(orphan.Write(out, documents, 0));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_TRUE(documents.empty());
}

TEST_F(SectionIo, InheritedEntriesAreWrittenOnlyWhenUsed)
{
    CFWCfg global;
    CFWCfg gateway;
    auto* parent = new TestSect(&global, "SERVICES");
    auto* sect = new TestSect(&gateway, "SERVICES", parent);
    // Writes just the name as the entry's text, so that the output shows which entries were
    // written.
    struct LineItem : TestItem {
        using TestItem::TestItem;
        CString GetCfgText() const override { return m_name + "\r\n"; }
    };
    auto* used = new LineItem(parent, "http");
    new LineItem(parent, "unused");
    auto* own = new LineItem(sect, "mine");
    // This reference from an entry of the gateway is what makes "http" used; nothing refers to
    // "unused".
    own->m_ref.SetTarget(used);
    CString out;
    CFWCfgDocList documents;
    ASSERT_TRUE(sect->Write(out, documents, 0));
    ASSERT_EQ(2u, documents.size());
    // The parent document is listed ahead of the document that inherits from it.
    EXPECT_EQ(&global, documents.front());
    EXPECT_EQ(&gateway, documents.back());
    EXPECT_NE(std::string::npos, out.Str().find("http"));
    EXPECT_EQ(std::string::npos, out.Str().find("unused"));
}

TEST_F(SectionIo, GroupsWriteTheirSubSections)
{
    CFWCfg doc;
    auto* group = new TestGroup(&doc, "PBR_TABLES");
    for (const char* name : {"a", "b"}) {
        auto* sub = new IoSect(nullptr, name);
        // Constructed without a document, the sub-section gets it here; a section that has none
        // writes nothing.
        sub->Init(&doc, nullptr);
        sub->SetName(CString("PBR_TABLE_") + name);
        group->AddSubSect(sub);
    }
    CString out;
    CFWCfgDocList documents;
    ASSERT_TRUE(group->Write(out, documents, 0));
    // The group adds no header or footer of its own; the sub-sections follow in the order they
    // were added.
    EXPECT_EQ("\r\nPBR_TABLE_a\r\nEND\r\n\r\n\r\nPBR_TABLE_b\r\nEND\r\n\r\n", out.Str());
}

TEST_F(SectionIo, CommentGroupsGoToTheAutoCreatedObjects)
{
    CFWCfg doc;
    auto* sect = new IoSect(&doc, "CERTIFICATES");
    auto* autos = new CFWCfgAutoObjectsSect(&doc);
    doc.AddSection(autos);
    // Made with CreateItem and not by a write, this element has to survive the XML writes below,
    // which replace the group elements they generated before.
    auto* wizard = static_cast<CFWCfgAutoObject*>(autos->CreateItem());
    wizard->SetXml("<Wizard />\r\n");
    auto comment = [&](const char* text) {
        CFWCfgItem* entry = sect->CreateItem();
        entry->SetComment(text);
        entry->SetCommentFlag(1);
    };
    auto row = [&](const char* name) {
        auto* entry = static_cast<IoItem*>(sect->CreateItem());
        entry->SetNameTracked(name);
        entry->m_file = "a.cer";
        return entry;
    };
    // Three adjacent comment entries make one group, their texts escaped and joined with
    // &#13;&#10;. The group holds for the rows up to the next comment block, so r1 and r2 get 1
    // and r3 gets 2.
    comment("one & two");
    comment("<b>");
    comment("three");
    row("r1");
    IoItem* r2 = row("r2");
    comment("x");
    comment("y");
    row("r3");
    r2->SetComment("own");  // an own comment stays in the 8.x text only

    std::string first = WriteSections(doc, kXml);
    EXPECT_NE(std::string::npos,
              first.find("  <CommentGroup Description=\"one &amp; two&#13;&#10;&lt;b&gt;&#13;&#10;three\"  />\r\n"))
        << first;
    EXPECT_NE(std::string::npos, first.find("<Certificate Name=\"r1\" File=\"a.cer\" CommentGroup=\"1\" />"));
    EXPECT_NE(std::string::npos, first.find("<Certificate Name=\"r2\" File=\"a.cer\" CommentGroup=\"1\" />"));
    EXPECT_NE(std::string::npos,
              first.find("  <CommentGroup Description=\"x&#13;&#10;y\" Color=\"B3B3B3\" />\r\n"));
    EXPECT_NE(std::string::npos, first.find("<Certificate Name=\"r3\" File=\"a.cer\" CommentGroup=\"2\" />"));
    EXPECT_EQ(3, autos->GetItemCount());  // the wizard's element and one per group
    if (fltest::RequirePeerTool("xmllint")) {
        EXPECT_EQ("", fltest::XmlProblems(first));
    }

    // The next write numbers from 1 again and makes the same objects.
    EXPECT_EQ(first, WriteSections(doc, kXml));
    EXPECT_EQ(wizard, autos->GetItem(0));
    // Item 3 is r1, after the three comment entries. Group numbers last only for the duration of a
    // write.
    EXPECT_EQ(0, sect->GetItem(3)->GetCommentGroup());
    // The empty comment line keeps y an entry of its own: a reader gives the line directly above a
    // row to that row, and without it y would become r3's comment.
    EXPECT_NE(std::string::npos, WriteSections(doc, 0).find("  # y\r\n  # \r\n  CERT r3"));
}

TEST_F(SectionIo, AutoCreatedObjectsHaveNoTextForm)
{
    CFWCfg doc;
    auto* autos = new CFWCfgAutoObjectsSect(&doc);
    doc.AddSection(autos);
    AddAutoXmlObject(&doc, "<X />\r\n");
    EXPECT_EQ("", WriteSections(doc, 0));
    EXPECT_EQ(1, autos->GetItemCount());  // an 8.x write keeps the generated elements
    // An XML write first drops the elements generated earlier, so X is missing here and only the
    // header and footer remain.
    EXPECT_EQ("\r\n<!-- AUTOCREATED_XMLOBJECTS -->\r\n<!-- END -->\r\n\r\n", WriteSections(doc, kXml));
    EXPECT_EQ(0, autos->GetItemCount());
    EXPECT_EQ(nullptr, AddAutoXmlObject(nullptr, "<X />"));
}

TEST_F(SectionIo, PlainTextSections)
{
    CFWCfg doc;
    auto* real = new IoSect(&doc, "RULES");
    // Name and position are given with blanks around them, which the headers below show trimmed.
    // An empty position, as in the next section, leaves out the AFTER part.
    auto* plain = new CFWCfgPlainTextSect(&doc, " notes ", " RULES ", "a\r\n<b> & c\r\n-->\r\nlast-");
    doc.AddSection(plain);
    auto* shadow = new CFWCfgPlainTextSect(&doc, "RULES", "", "");
    doc.AddSection(shadow);

    EXPECT_EQ("notes PLAINTEXT AFTER RULES\r\n", plain->GetHeader(0).Str());
    EXPECT_EQ("<!-- notes PLAINTEXT AFTER RULES -->\r\n", plain->GetHeader(kXml).Str());
    EXPECT_EQ("RULES PLAINTEXT\r\n", shadow->GetHeader(0).Str());
    EXPECT_EQ("<!-- RULES PLAINTEXT -->\r\n", shadow->GetHeader(kXml).Str());
    // Lookups by name pass over plain-text sections, so one called RULES cannot hide the real
    // section.
    EXPECT_EQ(real, doc.FindSection("RULES"));
    EXPECT_EQ(nullptr, doc.FindSection("notes"));

    CString out;
    CFWCfgDocList documents;
    shadow->Write(out, documents, 0);
    EXPECT_EQ("RULES PLAINTEXT\r\nEND\r\n\r\n", out.Str());
    out.Empty();
    plain->Write(out, documents, 0);
    // The body is written unchanged with no line break added, so END follows "last-" directly.
    EXPECT_EQ("notes PLAINTEXT AFTER RULES\r\na\r\n<b> & c\r\n-->\r\nlast-END\r\n\r\n", out.Str());

    out.Empty();
    plain->Write(out, documents, kXml);
    // The body sits inside an XML comment, where < and & may stay as they are. A "-->" in it would
    // end the comment early, so it becomes "- ->", and a hyphen at the very end gets a blank after
    // it.
    EXPECT_EQ("<!-- notes PLAINTEXT AFTER RULES -->\r\n<!--\r\na\r\n<b> & c\r\n- ->\r\nlast- \r\n-->\r\n"
              "<!-- END -->\r\n\r\n",
              out.Str());
    if (!fltest::RequirePeerTool("xmllint")) return;
    EXPECT_EQ("", fltest::XmlProblems(out.Str()));
}

// The exact bytes of a small document in both forms, against files written from the
// formats by hand.
TEST_F(SectionIo, GoldenOutput)
{
    CFWCfg doc;
    auto* sect = new IoSect(&doc, "CERTIFICATES");
    sect->SetDescription("Certificates of the gateway");
    auto* autos = new CFWCfgAutoObjectsSect(&doc);
    doc.AddSection(autos);
    AddCert(4, "gw", 0, "gw.cer");
    // A name with a byte outside ASCII, to pin how both forms write it. The text below says "old"
    // for this row, but the record's name is the one used.
    AddCert(5, "caf\xE9", 1, "old.cer");
    AddCert(6, "ca", 0, "ca.cer");
    Load(doc, CertText("# Gateway \"main\"\r\n# keys\r\nCERT gw\r\nREM CERT old\r\nCERT ca\r\n# end\r\n"));

    std::string cfg = WriteSections(doc, 0);
    std::string xml = WriteSections(doc, kXml);
    EXPECT_TRUE(fltest::Golden("tests/cfgmodel/golden/sections.cfg", cfg));
    EXPECT_TRUE(fltest::Golden("tests/cfgmodel/golden/sections.xml", xml));
    if (!fltest::RequirePeerTool("xmllint")) return;
    EXPECT_EQ("", fltest::XmlProblems(xml));
}

}  // namespace
