// The ALGS section over the real parser: definitions loaded, dropped and kept; their 8.x
// blocks read back the same; their elements by type; H.323 rows following network objects;
// and what the gateway cannot hold said in a message instead of a refused document.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/alg/CFWCfgALGs.h"
#include "cfgmodel/rules/CFWCfgService.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

namespace {

// Passed as the flags argument to ask for XML; the same calls given 0 produce the 8.x text
// instead.
constexpr int kXml = 0x102;
// Capability bits, one per ALG type, so a case can leave a single type out and see how the section
// reacts.
constexpr uint32_t kVpn = 0x1, kFtpAlg = 0x4, kHttpAlg = 0x8, kH323Alg = 0x200, kSmtpAlg = 0x8000,
                   kTftpAlg = 0x10000, kSipAlg = 0x20000, kPop3Alg = 0x80000;
// Holds the ALG bits without kVpn, which callers add themselves: kVpn | kEveryAlg is a gateway
// that supports all the types listed above.
constexpr uint32_t kEveryAlg = kFtpAlg | kHttpAlg | kH323Alg | kSmtpAlg | kTftpAlg | kSipAlg | kPop3Alg;

// Builds a document with the given capabilities and parses the text into it. A failed load is
// reported with the parser's output but does not stop the caller, which still gets the document
// back.
std::unique_ptr<CFWCfg> LoadText(const std::string& text, uint32_t capabilities = kVpn | kEveryAlg,
                                 const std::string& httpRoot = "")
{
    // The message store is reached without naming a document, so it is emptied first to keep an
    // earlier load's messages out of this one. A second LoadText therefore also discards whatever
    // the first left there.
    FlushCfgMessages();
    auto doc = fltest::NewDocument({.capabilities = capabilities});
    // Set between the default sections and the load, as the gateway entry does.
    doc->SetHttpAlgHtmlRoot(httpRoot.c_str());
    EXPECT_EQ(1, doc->Load(text.c_str())) << doc->GetParserOutput().Str();
    return doc;
}

// Reading empties the store, so a test can also call this just to start counting from zero.
std::string Messages() { return FlushCfgMessages().Str(); }

// Wraps the parameters in one 8.x block. END is appended directly, so params must finish each of
// its lines with its own CRLF.
std::string Alg(const std::string& name, const std::string& type, const std::string& params = "")
{
    return "ALG\r\nname " + name + "\r\ntype " + type + "\r\n" + params + "END\r\n";
}

CFWCfgSect* Algs(CFWCfg& doc) { return doc.FindSection("ALGS"); }
// Yields null when the entry is not a CFWCfgALG. Callers dereference the result at once, so tests
// check the entry count or load a text known to give that entry.
CFWCfgALG* AlgAt(CFWCfg& doc, int i) { return dynamic_cast<CFWCfgALG*>(Algs(doc)->GetItem(i)); }

// The whole document's text (8.x) or XML.
std::string Written(CFWCfg& doc, int flags)
{
    // The time is a fixed argument rather than the clock, so the texts of two documents can be
    // compared as whole strings.
    CString out;
    EXPECT_EQ(1, doc.Write(out, flags, 4, "2024-05-06 07:08", nullptr));
    return out.Str();
}

// What the XML holds between the section's markers.
std::string AlgsXml(CFWCfg& doc)
{
    // The end marker is searched for from the start marker onward, because an earlier END does not
    // close this section. With either marker missing the result is an empty string, and the slice
    // leaves out the end marker itself.
    const std::string xml = Written(doc, kXml);
    size_t start = xml.find("<!-- ALG:s -->");
    size_t end = xml.find("<!-- END -->", start);
    return start == std::string::npos || end == std::string::npos ? std::string() : xml.substr(start, end - start);
}

// The section is written directly here, not through the document, so the expected strings are its
// complete output: nothing as 8.x text, an empty marker pair as XML.
TEST(AlgsSection, WithoutDefinitionsOnlyTheXmlMarkersAreWritten)
{
    auto doc = LoadText("SERVICES\r\nEND\r\n");
    CString cfg, xml;
    CFWCfgDocList docs;
    ASSERT_TRUE(Algs(*doc)->Write(cfg, docs, 0));
    EXPECT_EQ("", cfg.Str());
    CFWCfgDocList xmlDocs;
    ASSERT_TRUE(Algs(*doc)->Write(xml, xmlDocs, kXml));
    EXPECT_EQ("<!-- ALG:s -->\r\n<!-- END -->\r\n", xml.Str());
}

// A definition counts as a repeat when name, type and parameters all agree regardless of letter
// case, and then one entry remains. If just the name agrees, both stay and the later one carries
// pending error code 2, while the first keeps 0.
TEST(AlgsSection, RepeatsAreDroppedAndNameClashesKept)
{
    const struct {
        const char* what;
        std::string text;
        int entries;
        bool secondClashes;
    } cases[] = {
        {"repeated in another case", Alg("ftp1", "FTP", "ALLOW_SERVER_PASSIVE yes\r\n") +
                                         Alg("FTP1", "ftp", "allow_server_passive YES\r\n"), 1, false},
        {"same name, other parameters", Alg("ftp1", "FTP", "ALLOW_SERVER_PASSIVE yes\r\n") +
                                            Alg("ftp1", "FTP", "ALLOW_SERVER_PASSIVE no\r\n"), 2, true},
        {"same name, other type", Alg("a1", "FTP") + Alg("a1", "HTTP"), 2, true},
    };
    for (const auto& c : cases) {
        auto doc = LoadText(c.text);
        // Fatal on purpose: the checks below dereference entries up to this count.
        ASSERT_EQ(c.entries, Algs(*doc)->GetItemCount()) << c.what;
        EXPECT_EQ(0u, AlgAt(*doc, 0)->GetPendingErrorCode()) << c.what;
        if (c.entries > 1) {
            EXPECT_EQ(c.secondClashes ? 2u : 0u, AlgAt(*doc, 1)->GetPendingErrorCode()) << c.what;
        }
    }
}

// Expected blocks include the blank line before ALG and after END. Text is normalised in one
// respect: "# the web proxy" comes back as "#the web proxy", without the space after the sign. A
// switched-off entry is marked by REM in front of its name line alone.
TEST(AlgsSection, BlocksReadBackAsTheSameDefinitions)
{
    const struct {
        const char* what;
        std::string text;
        std::string block;  // the entry's 8.x text
        bool disabled;
    } cases[] = {
        {"no comment: no '#' line", Alg("f", "FTP", "ALLOW_SERVER_PASSIVE yes\r\nMAX_LINE_LENGTH 512\r\n"),
         "\r\nALG\r\nname f\r\ntype FTP\r\nALLOW_SERVER_PASSIVE yes\r\nMAX_LINE_LENGTH 512\r\nEND\r\n\r\n", false},
        {"comment", "ALG\r\n# the web proxy\r\nname h\r\ntype HTTP\r\nREMOVE_SCRIPTS\r\nEND\r\n",
         "\r\nALG\r\n#the web proxy\r\nname h\r\ntype HTTP\r\nREMOVE_SCRIPTS\r\nEND\r\n\r\n", false},
        {"switched off", "ALG\r\nREM name old\r\ntype TFTP\r\nALLOW_READ yes\r\nEND\r\n",
         "\r\nALG\r\nREM name old\r\ntype TFTP\r\nALLOW_READ yes\r\nEND\r\n\r\n", true},
    };
    for (const auto& c : cases) {
        auto doc = LoadText(c.text);
        ASSERT_EQ(1, Algs(*doc)->GetItemCount()) << c.what;
        CFWCfgALG* alg = AlgAt(*doc, 0);
        EXPECT_EQ(c.block, alg->GetCfgText().Str()) << c.what;
        EXPECT_EQ(c.disabled, alg->IsDisabled()) << c.what;
        // The whole document's text loads again to the same definition and text.
        const std::string text = Written(*doc, 0);
        // A REM with nothing behind it must not appear anywhere in the document, whether or not
        // the entry is disabled.
        EXPECT_EQ(std::string::npos, text.find("REM \r\n")) << c.what;
        auto again = LoadText(text);
        ASSERT_EQ(1, Algs(*again)->GetItemCount()) << c.what << "\n" << text;
        EXPECT_EQ(c.block, AlgAt(*again, 0)->GetCfgText().Str()) << c.what;
        EXPECT_EQ(c.disabled, AlgAt(*again, 0)->IsDisabled()) << c.what;
        // Comparing the complete texts shows that writing is stable: load, write, load and write
        // again gives the same string, beyond the one ALG block checked above.
        EXPECT_EQ(text, Written(*again, 0)) << c.what;
        // XML has no REM line, so the switched-off state has to survive there as an attribute.
        if (c.disabled) {
            EXPECT_NE(std::string::npos, AlgsXml(*doc).find("disabled=\"1\"")) << c.what;
        }
    }
}

// FTP differs from the other types: without its capability bit it still gets an element and no
// error, whereas SMTP, TFTP and SIP get an error and no element. An unknown type yields an empty
// element plus an error. Bad parameters cost a warning, not the element: 4000000000 is written as
// 2147483647.
TEST(AlgsSection, EachTypeGoesToItsConverterAndWhatTheGatewayCannotHoldIsNamed)
{
    const struct {
        const char* what;
        std::string text;
        uint32_t capabilities;
        const char* element;  // expected in the section's XML; null: no element at all
        const char* message;  // expected in the messages; null: none
    } cases[] = {
        {"ftp", Alg("f", "ftp"), kVpn | kEveryAlg, "<ALG_FTP Name=\"f\"", nullptr},
        {"ftp without FTPALG", Alg("f", "FTP"), kVpn, "<ALG_FTP Name=\"f\"", nullptr},
        {"sip in lower case", Alg("s", "sip"), kVpn | kEveryAlg, "<ALG_SIP Name=\"s\"", nullptr},
        {"h323", Alg("v", "H323"), kVpn | kEveryAlg, "<ALG_H323 Name=\"v\"", nullptr},
        {"pop3", Alg("p", "POP3"), kVpn | kEveryAlg, "<ALG_POP3 Name=\"p\"", nullptr},
        {"smtp without SMTPALG", Alg("m", "SMTP"), kVpn | kFtpAlg, nullptr,
         "ERROR: m: This Wardhollow is not configured to support ALG definition type \"SMTP\"."},
        {"tftp without TFTPALG", Alg("t", "TFTP"), kVpn, nullptr,
         "ERROR: t: This Wardhollow is not configured to support ALG definition type \"TFTP\"."},
        {"sip without SIPALG", Alg("s", "SIP"), kVpn, nullptr,
         "ERROR: s: This Wardhollow is not configured to support ALG definition type \"SIP\"."},
        {"unknown type", Alg("x", "GOPHER"), kVpn | kEveryAlg, "<ALG_GOPHER />", "ERROR: x: Unknown ALG type"},
        {"a line the converter stops at", Alg("f", "FTP", "ALLOW_SERVER_PASSIVE yes\r\nMAX_CMD_RATE fast\r\n"),
         kVpn | kEveryAlg, "<ALG_FTP Name=\"f\"",
         "WARNING: f: the parameter line \"MAX_CMD_RATE fast\" could not be read"},
        {"a count above the 9.x maximum", Alg("f", "FTP", "MAX_LINE_LENGTH 4000000000\r\n"), kVpn | kEveryAlg,
         "MaxLineLength=\"2147483647\"", "WARNING: f: MaxLineLength 4000000000 is above the 9.x maximum"},
    };
    // Collected so that xmllint checks all the documents in one go after the loop.
    std::vector<std::string> written;
    for (const auto& c : cases) {
        auto doc = LoadText(c.text, c.capabilities);
        // The entry stays in the section even when the gateway lacks its type; the capability
        // shows up later, in the XML.
        ASSERT_EQ(1, Algs(*doc)->GetItemCount()) << c.what;
        const std::string xml = Written(*doc, kXml);
        const std::string section = xml.substr(xml.find("<!-- ALG:s -->"));
        // Cut before the section's own END, so an element or message written elsewhere in the
        // document cannot satisfy the checks below.
        const std::string own = section.substr(0, section.find("<!-- END -->"));
        if (c.element)
            EXPECT_NE(std::string::npos, own.find(c.element)) << c.what << "\n" << own;
        else
            EXPECT_EQ(std::string::npos, own.find("<ALG_")) << c.what << "\n" << own;
        // Messages are looked for inside the section because the XML carries them there as
        // comments. A case without a message rules out errors, not warnings.
        if (c.message)
            EXPECT_NE(std::string::npos, own.find(c.message)) << c.what << "\n" << own;
        else
            EXPECT_EQ(std::string::npos, own.find("<!-- ERROR")) << c.what << "\n" << own;
        written.push_back(xml);
    }
    // Where the tool is not available the test ends here, with the string checks already done.
    if (!fltest::RequirePeerTool("xmllint")) return;
    for (const std::string& problem : fltest::XmlProblems(written))
        EXPECT_EQ("", problem);
}

// The type becomes part of the element name, as in ALG_FTP, so one containing a quote or "<" would
// make the XML malformed. The converter has to return nothing and report a single error.
TEST(AlgsSection, ATypeThatIsNoWordWritesNoElementButOneError)
{
    auto doc = LoadText(Alg("x", "FTP"));
    CFWCfgALG* alg = AlgAt(*doc, 0);
    // Set on the loaded entry, so the odd type reaches the converter without passing through the
    // parser.
    alg->SetType("a\"b<c");
    // Drops what loading left behind, so the count of one below belongs to the single conversion
    // that follows.
    Messages();
    EXPECT_EQ("", GetCfgItemXml(alg, kXml).Str());
    EXPECT_EQ(1u, GetCfgMessages(CFGMSG_ERROR).GetSize());
    const std::string xml = Written(*doc, kXml);
    EXPECT_NE(std::string::npos, xml.find("x: Unknown ALG type"));
    if (!fltest::RequirePeerTool("xmllint")) return;
    EXPECT_EQ("", fltest::XmlProblems(xml));
}

// Validate is stricter than the XML writer: FTP without its bit is refused here though it still
// gets an element there. An unknown type gives the same text as an unsupported one, and an empty
// type has a message of its own.
TEST(AlgsSection, ValidateRefusesATypeTheGatewayLacks)
{
    const struct {
        uint32_t capabilities;
        const char* type;
        bool valid;
        const char* error;
    } cases[] = {
        {kVpn, "FTP", false, "This Wardhollow is not configured to support ALG definition type \"FTP\"."},
        {kVpn | kFtpAlg, "FTP", true, ""},
        {kVpn | kPop3Alg, "pop3", true, ""},
        {kVpn | kEveryAlg, "GOPHER", false, "This Wardhollow is not configured to support ALG definition type \"GOPHER\"."},
    };
    for (const auto& c : cases) {
        auto doc = LoadText(Alg("a", c.type), c.capabilities);
        CFWCfgALG* alg = AlgAt(*doc, 0);
        EXPECT_EQ(c.valid, alg->Validate()) << c.type;
        EXPECT_EQ(c.error, alg->GetErrorText().Str()) << c.type;
    }
    auto doc = LoadText(Alg("a", "FTP"));
    AlgAt(*doc, 0)->SetType("");
    EXPECT_FALSE(AlgAt(*doc, 0)->Validate());
    EXPECT_EQ("No type is specified for this Application Layer Gateway item.", AlgAt(*doc, 0)->GetErrorText().Str());
}

TEST(AlgsSection, H323RowsHoldTheObjectsTheyNameAndFollowTheirRenames)
{
    const std::string objects = "NETOBJECTS\r\nlan 192.168.1.0/24\r\ndmz 10.0.0.0/24\r\nEND\r\n";
    auto doc = LoadText(objects + Alg("v", "H323",
                                      "NETWORK_ADDRESSES_TO_TRANSLATE lan EXT 192.0.2.10\r\n"
                                      "NETWORK_ADDRESSES_TO_TRANSLATE LAN EXT 192.0.2.11\r\n"
                                      "NETWORK_ADDRESSES_TO_TRANSLATE lan, dmz EXT 192.0.2.12\r\n"
                                      "NETWORK_ADDRESSES_TO_TRANSLATE 10.1.1.1 EXT 192.0.2.13\r\n"));
    CFWCfgALG* alg = AlgAt(*doc, 0);
    auto* lan = dynamic_cast<CFWCfgNetObject*>(doc->FindNetObjectByName("lan", false));
    ASSERT_NE(nullptr, lan);
    // Named twice, held twice; the list and the address hold nothing.
    ASSERT_EQ(2, alg->GetNetObjects().GetCount());
    EXPECT_EQ(lan, alg->GetNetObjects().GetAt(0));
    EXPECT_EQ(lan, alg->GetNetObjects().GetAt(1));

    // Renaming the object is the sole trigger; nothing is called on the ALG before its parameters
    // are read back.
    lan->SetName("inside");
    const std::string params = alg->GetParams().Str();
    // Whole-text rows follow (any case); the list keeps the old name; the text is the
    // canonical H.323 text now.
    EXPECT_NE(std::string::npos, params.find("NETWORK_ADDRESSES_TO_TRANSLATE inside  EXT 192.0.2.10")) << params;
    EXPECT_NE(std::string::npos, params.find("NETWORK_ADDRESSES_TO_TRANSLATE inside  EXT 192.0.2.11")) << params;
    EXPECT_NE(std::string::npos, params.find("lan, dmz")) << params;
    EXPECT_EQ(2, alg->GetNetObjects().GetCount());
    // And the 8.x text with the new name loads again with the same links.
    auto again = LoadText(Written(*doc, 0));
    EXPECT_EQ(2, AlgAt(*again, 0)->GetNetObjects().GetCount());
    // The rewritten parameters are already in canonical form, so a reload reproduces them exactly,
    // including the list row with the old name that linked to nothing before either.
    EXPECT_EQ(alg->GetParams().Str(), AlgAt(*again, 0)->GetParams().Str());
}

// A service's ALG holder is set by name through the document's ALG lookup (any letter case,
// the parent document's too); "none" empties it, and an unknown name at a line marks that line.
TEST(AlgsSection, ServicesFindTheirAlgByName)
{
    auto doc = LoadText(Alg("ftp_alg", "FTP") + Alg("web_alg", "HTTP") +
                        "SERVICES\r\n  ftp TCP DEST 21 ALG { ftp_alg MAXSESSIONS 100 }\r\n  plain TCP DEST 80\r\nEND\r\n");
    CFWCfgItem* ftp = doc->FindService("ftp", false);
    ASSERT_NE(nullptr, ftp);
    auto* service = dynamic_cast<CFWCfgService*>(ftp);
    ASSERT_NE(nullptr, service);
    // The same object is expected, not an equal copy, so the service and the document's lookup
    // share one definition.
    EXPECT_EQ(doc->FindAlg("ftp_alg", false), service->GetAlg());
    ASSERT_NE(nullptr, service->GetAlg());

    // A separate holder made for the service without an ALG, so the return values can be checked:
    // 1 when a target was found, 0 for "none" and for an unknown name.
    CFWCfgAlgRef holder(doc->FindService("plain", false));
    EXPECT_EQ(1, holder.SetTargetByName("WEB_ALG"));
    EXPECT_EQ(doc->FindAlg("web_alg", false), holder.GetTarget());
    EXPECT_EQ(0, holder.SetTargetByName("none"));
    EXPECT_TRUE(holder.IsEmpty());
    // Filled again first, so the unknown name that follows must actively clear the holder instead
    // of finding it already empty.
    EXPECT_EQ(1, holder.SetTargetByName("ftp_alg", 7));
    EXPECT_EQ(0, holder.SetTargetByName("gopher_alg", 8));
    EXPECT_TRUE(holder.IsEmpty());
    const auto& lines = doc->GetErrorLines();
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), 8u));
    EXPECT_EQ(lines.end(), std::find(lines.begin(), lines.end(), 7u));
}

// The folder "My Pages" on disk becomes the set My_Pages. A reference matches it in any letter
// case and with a space or an underscore, and the attribute takes the set's spelling, not the one
// in the definition.
TEST(AlgsSection, HttpBannerFoldersNameTheSetInItsOwnSpelling)
{
    fltest::TempDir root;
    // Created before any load, since each document is given this root ahead of parsing.
    std::filesystem::create_directory(root.file("My Pages"));
    const struct {
        const char* folder;
        const char* attribute;  // null: none written
        const char* warning;
    } cases[] = {
        {"\"my pages\"", "HTTPBanners=\"My_Pages\"", nullptr},
        {"\"MY_PAGES\"", "HTTPBanners=\"My_Pages\"", nullptr},
        {"\"other\"", nullptr, "WARNING: h: the banner folder \"other\" matches no HTTP ALG banner set"},
    };
    for (const auto& c : cases) {
        auto doc = LoadText(Alg("h", "HTTP", std::string("WEBPAGES ") + c.folder + "\r\n"), kVpn | kEveryAlg,
                            root.path());
        const std::string xml = Written(*doc, kXml);
        const std::string own = AlgsXml(*doc);
        if (c.attribute)
            EXPECT_NE(std::string::npos, own.find(c.attribute)) << c.folder << "\n" << own;
        else
            EXPECT_EQ(std::string::npos, own.find("HTTPBanners")) << c.folder << "\n" << own;
        if (c.warning) {
            EXPECT_NE(std::string::npos, xml.find(c.warning)) << c.folder;
        }
        // The set itself is written in all three cases, including the one whose ALG names a folder
        // that matches nothing.
        EXPECT_NE(std::string::npos, xml.find("<HTTPALGBanners Name=\"My_Pages\"")) << c.folder;
    }
}

TEST(AlgsSection, CertificateRenamesReachEveryEntryAndChangeNothing)
{
    auto doc = LoadText(Alg("f", "FTP", "ALLOW_SERVER_PASSIVE yes\r\n") + Alg("v", "H323"));
    auto* algs = dynamic_cast<CFWCfgALGsSect*>(Algs(*doc));
    ASSERT_NE(nullptr, algs);
    const std::string before = Written(*doc, 0);
    // Returns the number of entries reached, 2 here, even though neither refers to a certificate
    // and the new certificate is null.
    EXPECT_EQ(2, algs->RenameCertificate(nullptr, "old"));
    // Compares the whole document, so a rename that disturbed either entry's text would show.
    EXPECT_EQ(before, Written(*doc, 0));
}

}  // namespace
