// User authentication through the real parser: the RADIUS server lists, the local user
// databases with their passwords (the "crypt1:" ones checked against openssl), the rules of
// every agent and source, their checks, and the 8.x text read back as the same objects.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "ReportTexts.h"
#include "SeedEnvironmentFixture.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgPassword.h"
#include "cfgmodel/auth/CFWCfgRadiusServer.h"
#include "cfgmodel/auth/CFWCfgUserAuthRule.h"
#include "cfgmodel/auth/CFWCfgUserDB.h"
#include "cfgmodel/logs/CfgLogSeverity.h"
#include "platform/Settings.h"
#include "tests/support/RecordCounts.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

namespace {

// Every write gets this same date, so two writes of equal documents are given the same arguments
// and can be compared as whole texts, as the read-back checks do.
constexpr const char* kDate = "2024-05-06 07:08";
// VPN, user authentication, web, XAUTH, RADIUS, HTTPS login and IKEv2 (EAP).
constexpr uint32_t kCaps = 0x1 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x1000;
// The write flags for the 9.x XML, also handed to GetCfgItemXml when a single item is written. The
// tests pass 0 instead when they want the 8.x text.
constexpr int kXml = 0x102;

// The objects that the lines under test refer to by name; a reference to a name missing here would
// not resolve. "staff-net" carries a user group, which the user and rule checks need to provoke
// their refusal, while "lan-net" is the plain network, and being a /16 it also serves as an
// address that is no single host.
const std::string kBase =
    "IFACES\r\nlan BUILTIN { } 10.1.0.1 10.1.255.255\r\nEND\r\n"
    "NETOBJECTS\r\nlan-net 10.1.0.0/16\r\nstaff-net 10.2.0.0/16 USERAUTH { staff }\r\nEND\r\n"
    "LOGHOSTS\r\nNAME syslog1 SYSLOG 10.0.0.50 { FACILITY local3 }\r\nEND\r\n"
    "ROUTES\r\nPBRTABLE isp ORDERING FIRST\r\nEND\r\n";

// `lines` has to end in its own line break, since END is put straight after it: Section("USERDB",
// "NAME d\r\n") gives "USERDB\r\nNAME d\r\nEND\r\n".
std::string Section(const std::string& name, const std::string& lines) { return name + "\r\n" + lines + "END\r\n"; }

// Loads kBase followed by the sections of the test. The parent is handed on as a bare pointer and
// stays the caller's, so a test with a child document keeps the parent alive beside it.
std::unique_ptr<CFWCfg> LoadAuth(const std::string& body, uint32_t firmware = 8700000, CFWCfg* parent = nullptr)
{
    // Messages left over from an earlier document would otherwise be taken for those of this load.
    FlushCfgMessages();
    return fltest::LoadDocument(kBase + body, {.capabilities = kCaps, .firmware = firmware, .parent = parent});
}

// Gives null both when the section is missing and when it is no server list, since the cast of a
// null section is null too; callers assert on the result before they use it.
CFWCfgRadiusServerBase* Server(CFWCfg& doc, const char* section, const char* name)
{
    // Both server lists share this base class, so one lookup serves USERAUTHSERVERS and
    // ACCOUNTINGSERVERS.
    auto* servers = dynamic_cast<CFWCfgServerListSectBase*>(doc.FindSection(section));
    return servers ? servers->FindServer(name) : nullptr;
}

// Looks for the database with the last argument false. The test with a parent document calls
// FindSubSect itself with true, where it expects the parent's database to be found as well.
CFWCfgUserDBSect* Db(CFWCfg& doc, const char* name)
{
    return dynamic_cast<CFWCfgUserDBSect*>(doc.FindSubSect("USERDBLIST", name, false));
}

// Null when the database or the user is missing. Several tests use the result directly, so the
// name they pass has to be one their own text defines.
CFWCfgUser* User(CFWCfg& doc, const char* db, const char* name)
{
    CFWCfgUserDBSect* section = Db(doc, db);
    return section ? dynamic_cast<CFWCfgUser*>(section->FindItem(name)) : nullptr;
}

// The index is the rule's position in its section, counted from 0, which also reaches rules that
// have no name. An item of another type gives null.
CFWCfgUserAuthRule* Rule(CFWCfg& doc, int index)
{
    CFWCfgSect* rules = doc.FindSection("USERAUTHRULES");
    return rules ? dynamic_cast<CFWCfgUserAuthRule*>(rules->GetItem(index)) : nullptr;
}

// Hands over the queued messages and empties the queue. The tests call it for the emptying alone:
// done between a load and a write, it keeps what the load reported out of what is checked about
// the write.
std::string Messages() { return FlushCfgMessages().Str(); }

// Writes in the form that `flags` selects. A failed write is recorded with the parser's output but
// does not stop the test, so the caller still gets the text and can show it in its own failures.
std::string Write(CFWCfg& doc, int flags)
{
    CString out;
    EXPECT_EQ(1, doc.Write(out, flags, 4, kDate, nullptr)) << doc.GetParserOutput().Str();
    return out.Str();
}

// The text between the first "<tag" and the next "/>" (with it).
std::string Element(const std::string& xml, const std::string& tag, size_t from = 0)
{
    // The blank after the tag keeps a longer element name from matching. `tag` may hold the first
    // attribute as well, so `User Name="alice"` picks one user. The element has to close itself,
    // because the text ends at the next "/>": in `abc <a x/> d` the match is at 4 and "/>" at 8,
    // so 8 + 2 - 4 = 6 characters, `<a x/>`, are returned.
    const size_t at = xml.find("<" + tag + " ", from);
    return at == std::string::npos ? "" : xml.substr(at, xml.find("/>", at) + 2 - at);
}

// The plaintext of a "crypt1:" text under the key, decoded by openssl; the zero padding taken
// off. Empty with a reason in `skip` when the machine cannot.
std::string DecodeWithOpenssl(const std::string& encoded, const std::string& key, std::string& skip)
{
    // A missing tool is told through `skip`, not as a failure. `skip` is never cleared here, so in
    // a loop one reason lasts to the end, where the test skips after its other checks have run.
    if (!fltest::RequirePeerTool("openssl") || !fltest::RequirePeerTool("python3")) {
        skip = "openssl or python3 is not installed";
        return "";
    }
    // Cuts off the 7 characters of "crypt1:", splits the rest at the colon and prints each half as
    // a line of hex: first the initialisation vector, then the ciphertext. Anything but exactly
    // two halves makes the assignment fail, and with it the script.
    auto parts = fltest::RunPython("import base64,sys\n"
                                   "t=sys.argv[1]\n"
                                   "assert t.startswith('crypt1:')\n"
                                   "b,c=t[7:].split(':')\n"
                                   "print(base64.b64decode(b).hex())\n"
                                   "print(base64.b64decode(c).hex())\n",
                                   {encoded});
    // A text that does not have the form is an error of the code under test, so `skip` stays empty
    // and the returned reason fails the caller's comparison with the password.
    if (parts.exitCode != 0)
        return "undecodable: " + parts.err;
    // The first of the two printed lines.
    const std::string iv = parts.out.substr(0, parts.out.find('\n'));
    // What stands between the first and the last line break. For "ab\ncd\n" these are at 2 and 5,
    // so the text starts at 3 and is 5 - 2 - 1 = 2 long: "cd".
    const std::string cipher = parts.out.substr(parts.out.find('\n') + 1, parts.out.rfind('\n') - parts.out.find('\n') - 1);
    // The padding is zeros, which openssl would refuse as its own kind, hence -nopad. CAST5 lives
    // in OpenSSL's legacy provider, and naming one provider stops the default from being loaded by
    // itself, so both are named. The cipher bytes go in through standard input.
    auto plain = fltest::RunCommand({"openssl", "enc", "-d", "-cast5-cbc", "-nopad", "-K", fltest::ToHex(key), "-iv",
                                     iv, "-provider", "legacy", "-provider", "default"},
                                    fltest::FromHex(cipher));
    // A failure at this point is put down to the machine's openssl, since the text has already
    // split and decoded; the test then skips with openssl's own words.
    if (plain.exitCode != 0) {
        skip = "openssl has no CAST5 here (legacy provider): " + plain.err;
        return "";
    }
    // Everything from the first zero byte on is padding. When there is none, find gives npos and
    // the whole text is kept.
    return plain.out.substr(0, plain.out.find('\0'));
}

// A generator and the PasswordEncodingKey setting for "crypt1:" texts, in a folder of the test.
class PasswordKey {
public:
    // A null key and an empty one are stored alike as "", which the code under test reports as no
    // key being set. Only one PasswordKey may live at a time, since each replaces the process's
    // generator environment and its destructor leaves none installed.
    explicit PasswordKey(const char* key) : m_store(m_dir.path()), m_env(m_dir.path())
    {
        // The order matters: the environment is installed first, then whatever an earlier user
        // left in the generator is released, so that Seed_Init starts afresh from this test's
        // folder.
        Seed_SetEnvironment(&m_env);
        Seed_Release();
        EXPECT_EQ(1, Seed_Init());
        fl::SetSettingString(fl::kSettingPasswordEncodingKey, key ? key : "");
    }
    // Runs before the members go: the generator is released and its pointer to m_env taken back
    // while m_env still exists, otherwise the process would keep a pointer to a destroyed object.
    ~PasswordKey()
    {
        Seed_Release();
        Seed_SetEnvironment(nullptr);
    }

private:
    // Declared first because the two members below are built from its path; being destroyed in
    // reverse order, they are gone before the folder is.
    fltest::TempDir m_dir;
    cfgmodeltest::TestSettingsStore m_store;
    cfgmodeltest::TestSeedEnvironment m_env;
};

// Exactly 16 printable ASCII characters, the one length the encoding takes. The fixture test at
// the end spells out the same key byte by byte, so the two have to change together.
constexpr const char* kKey = "0123456789abcdef";

// ---- RADIUS servers ----

TEST(UserAuth, ServersWriteDefaultsSecretsAndTablesInBothForms)
{
    struct Case {
        const char* what;
        // The version as one number: 8700000 is 8.70 and 8500100 is 8.50.01. It decides which
        // options are written and which characters pass the checks.
        uint32_t firmware;
        const char* section;
        const char* line;
        const char* cfg;
        const char* xml;
    } const cases[] = {
        {"defaults written in neither form", 8700000, "USERAUTHSERVERS",
         "NAME r1 RADIUS { SHAREDSECRET \"s1\" IP 10.0.0.1 PORT 1812 RETRYTIME 2 }",
         "NAME r1 RADIUS { IP 10.0.0.1 SHAREDSECRET \"s1\"  }\r\n",
         "<RadiusServer Name=\"r1\" IPAddress=\"10.0.0.1\" SharedSecret=\"s1\" />"},
        {"accounting on 1812", 8700000, "ACCOUNTINGSERVERS", "NAME r1 RADIUS { SHAREDSECRET \"s1\" IP 10.0.0.1 PORT 1812 }",
         "NAME r1 RADIUS { IP 10.0.0.1 PORT 1812  SHAREDSECRET \"s1\"  }\r\n",
         "<RadiusAccounting Name=\"r1\" IPAddress=\"10.0.0.1\" Port=\"1812\" SharedSecret=\"s1\" />"},
        {"retry time from 8.40", 8700000, "USERAUTHSERVERS",
         "NAME r1 RADIUS { SHAREDSECRET \"s1\" IP 10.0.0.1 RETRYTIME 5 PBRTABLE isp }",
         "NAME r1 RADIUS { IP 10.0.0.1 RETRYTIME 5  SHAREDSECRET \"s1\" PBRTABLE isp  }\r\n",
         "<RadiusServer Name=\"r1\" IPAddress=\"10.0.0.1\" RetryTimeout=\"5\" SharedSecret=\"s1\" RoutingTable=\"isp\" />"},
        {"no retry time below 8.40", 8300000, "USERAUTHSERVERS",
         "NAME r1 RADIUS { SHAREDSECRET \"s1\" IP 10.0.0.1 RETRYTIME 5 }",
         "NAME r1 RADIUS { IP 10.0.0.1 SHAREDSECRET \"s1\"  }\r\n",
         "<RadiusServer Name=\"r1\" IPAddress=\"10.0.0.1\" SharedSecret=\"s1\" />"},
        {"quote and backslash escaped", 8700000, "USERAUTHSERVERS",
         "NAME r1 RADIUS { SHAREDSECRET \"a\\\"b\\\\c\" IP 10.0.0.1 }",
         "NAME r1 RADIUS { IP 10.0.0.1 SHAREDSECRET \"a\\\"b\\\\c\"  }\r\n",
         "<RadiusServer Name=\"r1\" IPAddress=\"10.0.0.1\" SharedSecret=\"a&quot;b\\c\" />"},
        {"blanks kept", 8700000, "ACCOUNTINGSERVERS", "NAME r1 RADIUS { SHAREDSECRET \" s3 cr3t \" IP 10.0.0.1 }",
         "NAME r1 RADIUS { IP 10.0.0.1 SHAREDSECRET \" s3 cr3t \"  }\r\n",
         "<RadiusAccounting Name=\"r1\" IPAddress=\"10.0.0.1\" SharedSecret=\" s3 cr3t \" />"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without the line break added here the END of the section would land on the server's own
        // line.
        auto doc = LoadAuth(Section(c.section, std::string(c.line) + "\r\n"), c.firmware);
        CFWCfgRadiusServerBase* server = Server(*doc, c.section, "r1");
        ASSERT_NE(nullptr, server);
        EXPECT_EQ(c.cfg, server->GetCfgText().Str());
        // The element name comes from the server, as an accounting server is written as
        // RadiusAccounting and an authentication server as RadiusServer.
        EXPECT_EQ(c.xml, Element(GetCfgItemXml(server, kXml).Str(), server->GetElementName()));
        // The 8.x line reads back as the same server.
        auto again = LoadAuth(Section(c.section, server->GetCfgText().Str()), c.firmware);
        CFWCfgRadiusServerBase* read = Server(*again, c.section, "r1");
        ASSERT_NE(nullptr, read);
        // The secrets are compared as values and not just inside the text: this shows that the
        // escaping of `"` and `\` is undone on reading, where comparing the texts alone would also
        // accept a secret escaped the same wrong way twice.
        EXPECT_EQ(server->GetSharedSecret().Str(), read->GetSharedSecret().Str());
        EXPECT_EQ(server->GetCfgText().Str(), read->GetCfgText().Str());
    }
    Messages();
}

// One server per row, changed after the load where the row needs a state that its line does not
// give, then checked. After the table the same calls are made on a server that has neither a valid
// table nor an address, to see what is still written for it.
TEST(UserAuth, ServerChecksAndAServerWithoutAddress)
{
    struct Case {
        const char* what;
        uint32_t firmware;
        const char* line;
        // Null when the line as loaded is the case already.
        std::function<void(CFWCfgRadiusServerBase&)> change;
        const char* error;
    } const cases[] = {
        {"sound", 8700000, "NAME r1 RADIUS { SHAREDSECRET \"s1\" IP 10.0.0.1 PBRTABLE Main }", nullptr, ""},
        {"quote below 8.50.01", 8500000, "NAME r1 RADIUS { SHAREDSECRET \"a\\\"b\" IP 10.0.0.1 }", nullptr,
         "The shared secret contains invalid characters."},
        {"quote from 8.50.01", 8500100, "NAME r1 RADIUS { SHAREDSECRET \"a\\\"b\" IP 10.0.0.1 }", nullptr, ""},
        {"unknown table", 8700000, "NAME r1 RADIUS { SHAREDSECRET \"s1\" IP 10.0.0.1 }",
         [](CFWCfgRadiusServerBase& s) { s.SetRoutingTable("nosuch"); }, "No valid routing table is specified"},
        {"network, not a host", 8700000, "NAME r1 RADIUS { SHAREDSECRET \"s1\" IP 10.0.0.1 }",
         [](CFWCfgRadiusServerBase& s) {
             // lan-net is a /16 network, so the check that wants a single host has to refuse it.
             s.SetAddress(dynamic_cast<CFWCfgNetObject*>(s.GetDocument()->FindNetObject("lan-net", nullptr)));
         },
         "Only single hosts are allowed as IP Address for this user authentication server."},
        {"empty secret", 8700000, "NAME r1 RADIUS { SHAREDSECRET \"s1\" IP 10.0.0.1 }",
         [](CFWCfgRadiusServerBase& s) { s.SetSharedSecret(""); }, "The shared secret has to be specified."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = LoadAuth(Section("USERAUTHSERVERS", std::string(c.line) + "\r\n"), c.firmware);
        CFWCfgRadiusServerBase* server = Server(*doc, "USERAUTHSERVERS", "r1");
        ASSERT_NE(nullptr, server);
        if (c.change)
            c.change(*server);
        // The expected text decides the expected result too: an empty one means that Validate
        // succeeds, and the next line then also requires that it leaves no error text behind.
        EXPECT_EQ(*c.error == '\0', server->Validate());
        EXPECT_EQ(c.error, server->GetErrorText().Str());
    }

    // An unknown table is still written; a server without address writes "???" in 8.x, no
    // IPAddress in XML, and an ERROR names it.
    auto doc = LoadAuth(Section("USERAUTHSERVERS", "NAME r1 RADIUS { SHAREDSECRET \"s1\" IP 10.0.0.1 }\r\n"));
    CFWCfgRadiusServerBase* server = Server(*doc, "USERAUTHSERVERS", "r1");
    server->SetRoutingTable("nosuch");
    // The address is removed on the loaded object, so the writers meet a server that has none.
    server->SetAddress(nullptr);
    EXPECT_EQ("NAME r1 RADIUS { IP ??? SHAREDSECRET \"s1\" PBRTABLE nosuch  }\r\n", server->GetCfgText().Str());
    // Drops what the load and the item's own text may have queued, so that the ERROR found below
    // comes from this write.
    Messages();
    const std::string xml = Write(*doc, kXml);
    EXPECT_EQ("<RadiusServer Name=\"r1\" SharedSecret=\"s1\" RoutingTable=\"nosuch\" />", Element(xml, "RadiusServer"));
    EXPECT_NE(std::string::npos, xml.find("ERROR: r1: The server has no IP address")) << cfgmodeltest::XmlComments(xml);
}

// ---- local user databases ----

TEST(UserAuth, ChildDatabasesEqualToTheParentsAreDroppedAndPasswordCaseCounts)
{
    // The parent's only database. The children below repeat it with one difference each, so the
    // row says which difference counts.
    const std::string staff = "NAME Staff\r\nUSERNAME \"alice\" PASSWORD \"Pw-One\" GROUPS \"admins\"\r\n";
    auto parent = LoadAuth(Section("USERDB", staff));
    // The database name, user names and groups compare without regard to case, the passwords
    // exactly. One differing or additional user is enough for the child to keep its whole
    // database.
    const struct {
        const char* what;
        std::string text;
        bool kept;
    } cases[] = {
        {"the same, names in another case", "NAME staff\r\nUSERNAME \"ALICE\" PASSWORD \"Pw-One\" GROUPS \"ADMINS\"\r\n",
         false},
        {"a password in another case", "NAME Staff\r\nUSERNAME \"alice\" PASSWORD \"pw-one\" GROUPS \"admins\"\r\n", true},
        {"another user", staff + "USERNAME \"bob\" PASSWORD \"x\"\r\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The child is compared with the parent while it loads, so the parent has to be complete
        // by then and to stay alive for the lookup at the end of the round.
        auto child = LoadAuth(Section("USERDB", c.text), 8700000, parent.get());
        auto* list = child->FindSection("USERDBLIST");
        ASSERT_NE(nullptr, list);
        // A dropped database leaves the list itself in place, just with nothing in it; that is why
        // the list is asserted to exist in both cases.
        ASSERT_EQ(c.kept ? 1 : 0, list->GetSubSectCount());
        if (c.kept) {
            // A database that is kept has the name of one the parent already has, and this
            // conflict is marked on it.
            EXPECT_TRUE(list->GetSubSect(0)->HasSubSectError());
        }
        // The rule of the child finds the parent's database when its own went.
        EXPECT_NE(nullptr, child->FindSubSect("USERDBLIST", "staff", true));
    }
}

// A database whose NAME line is under REM stays switched off in both forms and reads back so.
TEST(UserAuth, ADisabledDatabaseStaysDisabled)
{
    // The second NAME line starts another database inside the same section, and the REM before it
    // switches off that whole database, although its user's line has no REM of its own.
    auto doc = LoadAuth(Section("USERDB", "NAME on\r\nUSERNAME \"a\" PASSWORD \"p\"\r\n"
                                          "REM NAME off\r\nUSERNAME \"b\" PASSWORD \"q\"\r\n"));
    ASSERT_NE(nullptr, Db(*doc, "off"));
    EXPECT_TRUE(Db(*doc, "off")->IsDisabled());
    EXPECT_FALSE(Db(*doc, "on")->IsDisabled());
    const std::string cfg = Write(*doc, 0);
    // The switched-off database gets a USERDB section of its own, with REM on the NAME line alone.
    // The user's line stays as it is, so the state is carried in one place and reads back from
    // there.
    EXPECT_NE(std::string::npos, cfg.find("USERDB\r\n  REM NAME off\r\n\r\n  USERNAME \"b\" PASSWORD \"q\" \r\nEND")) << cfg;
    const std::string xml = Write(*doc, kXml);
    EXPECT_NE(std::string::npos, xml.find("<LocalUserDatabase Name=\"off\" disabled=\"1\">")) << xml;
    // The tag is matched up to its ">", which proves that an enabled database gets no "disabled"
    // attribute at all.
    EXPECT_NE(std::string::npos, xml.find("<LocalUserDatabase Name=\"on\">")) << xml;
    // The written text already holds the sections of kBase, so it is loaded as it is; LoadAuth
    // would put them in a second time.
    auto again = fltest::NewDocument({.capabilities = kCaps});
    ASSERT_EQ(1, again->Load(cfg.c_str())) << again->GetParserOutput().Str();
    ASSERT_NE(nullptr, Db(*again, "off"));
    EXPECT_TRUE(Db(*again, "off")->IsDisabled());
    EXPECT_EQ(1, Db(*again, "off")->GetItemCount());
}

// With the key set, no password goes out in clear: every one is encoded at load (the whole
// password, blanks at its ends included), the 8.x text carries the same text as the XML, and
// openssl gives each password back. A text that is an encoding already is kept as it is, so
// the 8.x text read back writes the same passwords again.
TEST(UserAuth, WithTheKeySettingEveryPasswordIsWrittenEncoded)
{
    // Set up before the load and kept to the end of the test, so that the load, both writes and
    // the read-back all see the same key.
    PasswordKey key(kKey);
    // Has the exact shape of an encoded password, so it has to pass through unchanged instead of
    // being encoded a second time.
    const std::string kEncoded = "crypt1:AQIDBPr7/P0=:7MXUeRXAq3c=";
    // One user for each optional part of the line, so that a wrong order or a lost part shows on
    // its own. In the file alice's password has its quote and backslash escaped; it is read as
    // `Pw"1\x`, the value the table expects openssl to give back.
    auto doc = LoadAuth(Section("USERDB",
                                "NAME Staff\r\n"
                                "USERNAME \"alice\" PASSWORD \"Pw\\\"1\\\\x\" GROUPS \"a, b\" IPPOOL { POOL 10.1.1.1 }\r\n"
                                "USERNAME \"blank\" PASSWORD \" lead\"\r\n"
                                "USERNAME \"route\" PASSWORD \"r\" ROUTE { NET lan-net }\r\n"
                                "USERNAME \"metric\" PASSWORD \"m\" ROUTE { NET 10.3.0.0/16 METRIC 7 }\r\n"
                                "USERNAME \"enc\" PASSWORD \"" + kEncoded + "\"\r\n"
                                "USERNAME \"long\" PASSWORD \"p\"\r\n"
                                "USERNAME \"nopw\"\r\n"
                                "REM USERNAME \"off\" PASSWORD \"o\"\r\n"));
    // A password set anew is encoded too; 73 characters do not fit the encoded text.
    User(*doc, "Staff", "long")->SetPassword(std::string(73, 'p').c_str());
    const std::string cfg = Write(*doc, 0);
    const std::string xml = Write(*doc, kXml);
    // {pw} stands for the user's written password.
    const struct {
        const char* user;
        const char* password;  // the clear password ("" when not encoded here)
        std::string line;      // the 8.x line
        std::string element;   // the User element ("" when there is none)
    } cases[] = {
        {"alice", "Pw\"1\\x", "  USERNAME \"alice\" PASSWORD \"{pw}\" IPPOOL { POOL 10.1.1.1 } GROUPS \"a, b\" \r\n",
         "<User Name=\"alice\" Password=\"{pw}\" IPPool=\"10.1.1.1\" Groups=\"a, b\" />"},
        {"blank", " lead", "  USERNAME \"blank\" PASSWORD \"{pw}\" \r\n", "<User Name=\"blank\" Password=\"{pw}\" />"},
        {"route", "r", "  USERNAME \"route\" PASSWORD \"{pw}\" ROUTE { NET lan-net } \r\n",
         "<User Name=\"route\" Password=\"{pw}\" AutoAddRouteNet=\"lan-net\" />"},
        {"metric", "m", "  USERNAME \"metric\" PASSWORD \"{pw}\" ROUTE { NET 10.3.0.0/16 METRIC 7 } \r\n",
         "<User Name=\"metric\" Password=\"{pw}\" AutoAddRouteNet=\"10.3.0.0/16\" AutoAddRouteMetric=\"7\" />"},
        {"enc", "", "  USERNAME \"enc\" PASSWORD \"" + kEncoded + "\" \r\n",
         "<User Name=\"enc\" Password=\"" + kEncoded + "\" />"},
        {"off", "o", "  REM USERNAME \"off\" PASSWORD \"{pw}\" \r\n", "<User Name=\"off\" Password=\"{pw}\"  disabled=\"1\" />"},
        {"long", "", "  USERNAME \"long\" PASSWORD \"" + std::string(73, 'p') + "\" \r\n", ""},
        {"nopw", "", "  USERNAME \"nopw\" \r\n", ""},
    };
    // Puts the written password in place of the 4 characters "{pw}". A text without them comes
    // back unchanged, which covers the rows with a fixed password and the empty elements.
    auto fill = [](std::string text, const std::string& written) {
        const size_t at = text.find("{pw}");
        return at == std::string::npos ? text : text.replace(at, 4, written);
    };
    std::string skip;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        // The expected lines are built from the one encoding the user reports. Finding it in both
        // texts shows that a user is encoded once and that the two forms share the result.
        const std::string written = User(*doc, "Staff", c.user)->GetWrittenPassword().Str();
        EXPECT_NE(std::string::npos, cfg.find(fill(c.line, written))) << cfg;
        // For a user that has to be left out the expected element is empty, which is also what
        // Element returns when it finds nothing.
        EXPECT_EQ(fill(c.element, written), Element(xml, std::string("User Name=\"") + c.user + "\""));
        if (c.element.empty()) {
            EXPECT_EQ(std::string::npos, xml.find(std::string("Name=\"") + c.user + "\"")) << xml;
        }
        if (*c.password) {
            ASSERT_EQ(0u, written.find("crypt1:")) << written;
            // Searched with its quotes, since clear passwords as short as "r" or "m" occur inside
            // other words; only a whole attribute value counts.
            EXPECT_EQ(std::string::npos, xml.find(std::string("\"") + c.password + "\"")) << xml;
            const std::string plain = DecodeWithOpenssl(written, kKey, skip);
            if (skip.empty()) {
                EXPECT_EQ(c.password, plain);
            }
        }
    }
    const std::string comments = cfgmodeltest::XmlComments(xml);
    // The user called "long" got its 73 characters after the load, so this refusal belongs to the
    // write.
    EXPECT_NE(std::string::npos, comments.find("ERROR: long: The password is longer than the 72 characters the "
                                               "password encoding holds; the user is left out. Set a new password "
                                               "for it on the 9.x side."))
        << comments;
    EXPECT_NE(std::string::npos, comments.find("ERROR: nopw: The password has to be specified.")) << comments;
    // The message may name the user and the cause, never the password.
    EXPECT_EQ(std::string::npos, comments.find(std::string(73, 'p'))) << comments;
    EXPECT_EQ(std::string::npos, comments.find("clear text")) << comments;

    // Read back, the encodings stay as they are.
    auto again = fltest::NewDocument({.capabilities = kCaps});
    ASSERT_EQ(1, again->Load(cfg.c_str())) << again->GetParserOutput().Str();
    // Encoding an already encoded password again would change the text, so equality shows that
    // each one was recognised and kept.
    EXPECT_EQ(cfg, Write(*again, 0));
    Messages();
    // Placed last, so that a machine without the tools still runs every check that does not need
    // openssl.
    if (!skip.empty())
        GTEST_SKIP() << skip;
}

// The trial's configuration (`make try`, whose registry sets the key) uploads no password in
// clear: neither its XML nor its 8.x text holds alice's password.
TEST(UserAuth, TheTrialsUserGoesOutEncoded)
{
    PasswordKey key(kKey);
    const std::string input = fltest::ReadFile(fltest::SourceDir() + "/scripts/try-wizard.d/gateway-8.90.cfg");
    // Makes sure that the clear password is in the input. If it were renamed there, the searches
    // below that expect not to find it would pass without testing anything.
    ASSERT_NE(std::string::npos, input.find("demo-alice-pw"));
    auto doc = fltest::NewDocument({.capabilities = kCaps, .firmware = 8900000u});
    ASSERT_EQ(1, doc->Load(input.c_str())) << doc->GetParserOutput().Str();
    const std::string xml = Write(*doc, kXml);
    const std::string cfg = Write(*doc, 0);
    Messages();
    EXPECT_EQ(std::string::npos, xml.find("demo-alice-pw"));
    EXPECT_EQ(std::string::npos, cfg.find("demo-alice-pw"));
    const std::string element = Element(xml, "User Name=\"alice\"");
    const size_t at = element.find("Password=\"crypt1:");
    ASSERT_NE(std::string::npos, at) << element;
    // `Password="` has 10 characters, so the value starts at `at` + 10 and runs up to the next
    // quote; the length is that quote's position less the start.
    const std::string written = element.substr(at + 10, element.find('"', at + 10) - at - 10);
    std::string skip;
    const std::string plain = DecodeWithOpenssl(written, kKey, skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    EXPECT_EQ("demo-alice-pw", plain);
}

// Without the key the passwords go out as read, and one WARNING per database names (never
// shows) the users whose passwords 9.x receives in clear; a password with blanks at its ends
// cannot be written at all.
TEST(UserAuth, WithoutTheKeySettingClearPasswordsAreNamedPerDatabase)
{
    // Installed although there is no key: it makes sure that no setting from elsewhere is in
    // force, and null leaves the key empty.
    PasswordKey noKey(nullptr);
    // Each user stands for one outcome: "u" has a blank at its password's end, "v" is plain, "w"
    // is switched off and "x" is encoded already. The second database shows that the warning is
    // given for each database separately.
    auto doc = LoadAuth(Section("USERDB", "NAME d\r\nUSERNAME \"u\" PASSWORD \"tail \"\r\n"
                                          "USERNAME \"v\" PASSWORD \"v-secret\"\r\nREM USERNAME \"w\" PASSWORD \"w-secret\"\r\n"
                                          "USERNAME \"x\" PASSWORD \"crypt1:AQIDBPr7/P0=:7MXUeRXAq3c=\"\r\n") +
                        Section("USERDB", "NAME e\r\nUSERNAME \"y\" PASSWORD \"y-secret\"\r\n"));
    const std::string cfg = Write(*doc, 0);
    Messages();
    const std::string xml = Write(*doc, kXml);
    // The 8.x text still carries the password with the blank; only the XML leaves this user out.
    EXPECT_NE(std::string::npos, cfg.find("USERNAME \"u\" PASSWORD \"tail \" \r\n")) << cfg;
    EXPECT_NE(std::string::npos, cfg.find("USERNAME \"v\" PASSWORD \"v-secret\" \r\n")) << cfg;
    EXPECT_EQ(std::string::npos, xml.find("<User Name=\"u\"")) << xml;
    EXPECT_NE(std::string::npos, xml.find("<User Name=\"v\" Password=\"v-secret\" />")) << xml;
    const std::string comments = cfgmodeltest::XmlComments(xml);
    EXPECT_NE(std::string::npos, comments.find("ERROR: u: Could not encrypt the password.")) << comments;
    const char* warning =
        ": the passwords of these users are written in clear text, since no password-encoding key is set "
        "(PasswordEncodingKey): ";
    // "w" is named although it is switched off, because its password is written all the same. "u"
    // is missing from the list because it is not written to the XML, and "x" because its password
    // is not in clear.
    EXPECT_NE(std::string::npos, comments.find(std::string("WARNING: d") + warning + "v, w")) << comments;
    // A comma after "w" would mean that the list goes on with a further name, so this rules out
    // "x".
    EXPECT_EQ(std::string::npos, comments.find(std::string("WARNING: d") + warning + "v, w,")) << comments;
    EXPECT_NE(std::string::npos, comments.find(std::string("WARNING: e") + warning + "y")) << comments;
    for (const char* secret : {"v-secret", "w-secret", "y-secret", "tail"})
        EXPECT_EQ(std::string::npos, comments.find(secret)) << comments;
    CFWCfgUser* user = User(*doc, "d", "u");
    // The item's own check gives the same reason as the message of the write.
    EXPECT_FALSE(user->Validate());
    EXPECT_EQ("Could not encrypt the password.", user->GetErrorText().Str());
}

// The key is read when the users are written, not as they load: a key set after the load
// encodes every clear password and leaves no WARNING of clear text; a key taken away after
// the load writes them in clear under that WARNING. A text is taken as an encoding only in the
// encoded form's exact shape: a clear password that merely begins "crypt1:" is encoded (or,
// without the key, named as clear), a real encoding is kept in both cases.
TEST(UserAuth, TheKeyIsReadWhenTheUsersAreWritten)
{
    const std::string kEncoded = "crypt1:AQIDBPr7/P0=:7MXUeRXAq3c=";
    // Three passwords only look like encodings or do not even try: "fake" has nothing but the
    // prefix, and "short" differs from the real one just by the "=" missing before the second
    // colon. Only "real" has the whole shape.
    const std::string users = "NAME d\r\nUSERNAME \"plain\" PASSWORD \"pw-plain\"\r\n"
                              "USERNAME \"fake\" PASSWORD \"crypt1:x\"\r\n"
                              "USERNAME \"short\" PASSWORD \"crypt1:AQIDBPr7/P0:7MXUeRXAq3c=\"\r\n"
                              "USERNAME \"real\" PASSWORD \"" + kEncoded + "\"\r\n";
    const char* warning = "WARNING: d: the passwords of these users are written in clear text, since no "
                          "password-encoding key is set (PasswordEncodingKey): ";
    for (const bool keyAtWrite : {true, false}) {
        SCOPED_TRACE(keyAtWrite ? "key set after the load" : "key taken away after the load");
        std::unique_ptr<CFWCfg> doc;
        {
            // Lives for the load alone. The inner block ends it before the next PasswordKey is
            // made, since its destructor would otherwise take away the environment that the new
            // one has just installed.
            PasswordKey atLoad(keyAtWrite ? nullptr : kKey);
            doc = LoadAuth(Section("USERDB", users));
        }
        PasswordKey atWrite(keyAtWrite ? kKey : nullptr);
        // Drops the load's messages, so the WARNING that is looked for or ruled out below can only
        // stem from the write.
        Messages();
        const std::string xml = Write(*doc, kXml);
        const std::string comments = cfgmodeltest::XmlComments(xml);
        std::string skip;
        for (const char* name : {"plain", "fake", "short"}) {
            SCOPED_TRACE(name);
            const std::string written = User(*doc, "d", name)->GetWrittenPassword().Str();
            // GetPassword keeps giving the password as it was read, whatever GetWrittenPassword
            // makes of it; the comparisons below rely on having both.
            const std::string clear = User(*doc, "d", name)->GetPassword().Str();
            if (keyAtWrite) {
                ASSERT_EQ(0u, written.find("crypt1:")) << written;
                // The prefix alone proves nothing here, as "fake" and "short" begin with it before
                // they are encoded; the full shape does.
                EXPECT_TRUE(IsEncodedPassword(written.c_str())) << written;
                EXPECT_NE(clear, written);
                const std::string plain = DecodeWithOpenssl(written, kKey, skip);
                if (skip.empty()) {
                    EXPECT_EQ(clear, plain);
                }
            } else {
                EXPECT_EQ(clear, written);
            }
            EXPECT_EQ(Element(xml, std::string("User Name=\"") + name + "\""),
                      std::string("<User Name=\"") + name + "\" Password=\"" + written + "\" />");
        }
        EXPECT_EQ(kEncoded, User(*doc, "d", "real")->GetWrittenPassword().Str());
        EXPECT_NE(std::string::npos, xml.find("<User Name=\"real\" Password=\"" + kEncoded + "\" />")) << xml;
        if (keyAtWrite) {
            EXPECT_EQ(std::string::npos, comments.find("clear text")) << comments;
        } else {
            // The blank after "short" ends the list: if "real" were named as well, a comma would
            // stand there.
            EXPECT_NE(std::string::npos, comments.find(warning + std::string("plain, fake, short "))) << comments;
        }
        // The 8.x text carries what the XML carries.
        const std::string cfg = Write(*doc, 0);
        for (const char* name : {"plain", "fake", "short", "real"}) {
            // Asked for again after the 8.x write, so an encoding made anew by that write would
            // show up as a difference from the text.
            const std::string written = User(*doc, "d", name)->GetWrittenPassword().Str();
            EXPECT_NE(std::string::npos, cfg.find(std::string("USERNAME \"") + name + "\" PASSWORD \"" + written + "\"")) << cfg;
        }
        Messages();
        if (!skip.empty())
            GTEST_SKIP() << skip;
    }
}

// The encoding holds 72 characters and the parser keeps 127: a longer password is told with
// its cause, never shown. With the key, a user whose password does not fit is left out of the
// XML with an ERROR saying why; its 8.x line keeps the password. A password cut as the file
// loads is named by a WARNING of every write that puts the cut password out.
TEST(UserAuth, LongPasswordsAreToldWithTheirCause)
{
    // Expected only with a usable key: without one nothing is encoded, and the limit of 72 does
    // not apply.
    const std::string tooLong = "ERROR: u: The password is longer than the 72 characters the password encoding "
                                "holds; the user is left out. Set a new password for it on the 9.x side.";
    // This is about the load, which keeps the first 127 characters. It is expected with and
    // without a key, but only from a write that puts the cut password out.
    const std::string cut = "WARNING: u: The password is longer than the 127 characters a password may have; only "
                            "its first 127 are kept and written. Set a new password for the user.";
    // Both sides of both limits, each with and without the key. At 72 the password still fits the
    // encoding and at 73 it does not; 127 is kept whole and 130 is cut. Without the key every
    // length reaches the XML, at most 127 characters of it.
    const struct {
        size_t length;
        bool key;
        bool inXml;     // the user is written to the XML
        bool encoded;   // its password is written encoded (in both texts)
    } cases[] = {
        {72, true, true, true},   {72, false, true, false},  {73, true, false, false},  {73, false, true, false},
        {127, true, false, false}, {127, false, true, false}, {130, true, false, false}, {130, false, true, false},
    };
    std::string skip;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + (c.key ? " characters, key" : " characters, no key"));
        std::string password;
        // Repeats a pattern of 9 characters that is unlikely to occur in any message, so that a
        // piece of the password found in one can only come from the password.
        for (size_t i = 0; i < c.length; ++i)
            password += "Lp0+9xQ-z"[i % 9];
        // What the load should keep: the whole password up to 127 characters, so 130 lose their
        // last 3.
        const std::string kept = password.substr(0, 127);
        PasswordKey key(c.key ? kKey : nullptr);
        auto doc = LoadAuth(Section("USERDB", "NAME d\r\nUSERNAME \"u\" PASSWORD \"" + password + "\"\r\n"));
        Messages();
        std::string xmlMessages, cfgMessages;
        std::string xml, cfg;
        {
            // Each write gets a log of its own, because the two are expected to differ: with the
            // key and 130 characters the XML leaves the user out and gives no cut warning, while
            // the 8.x text writes the cut password and does.
            cfgmodeltest::MessageLog log;
            xml = Write(*doc, kXml);
            xmlMessages = log.all;
        }
        // Read between the two writes and used for both expectations, so the XML before it and the
        // 8.x text after it have to carry the same encoding.
        const std::string written = User(*doc, "d", "u")->GetWrittenPassword().Str();
        {
            cfgmodeltest::MessageLog log;
            cfg = Write(*doc, 0);
            cfgMessages = log.all;
        }
        Messages();
        const bool cutHere = c.length > 127;
        // Not asked of the kept length: whatever is above 72 is refused, cut or not.
        const bool tooLongHere = c.key && c.length > 72;
        if (c.encoded) {
            ASSERT_TRUE(IsEncodedPassword(written.c_str())) << written;
            const std::string plain = DecodeWithOpenssl(written, kKey, skip);
            if (skip.empty()) {
                EXPECT_EQ(kept, plain);
            }
        }
        // What both texts are to hold. A password too long to encode is still written as it is to
        // the 8.x text.
        const std::string out = c.encoded ? written : kept;
        EXPECT_EQ(c.inXml ? "<User Name=\"u\" Password=\"" + out + "\" />" : "", Element(xml, "User Name=\"u\""));
        EXPECT_NE(std::string::npos, cfg.find("USERNAME \"u\" PASSWORD \"" + out + "\" \r\n")) << cfg;
        EXPECT_EQ(tooLongHere, xmlMessages.find(tooLong) != std::string::npos) << xmlMessages;
        // Tied to the user being in the XML: when it is left out, the reason given is the
        // 72-character limit and not the cut.
        EXPECT_EQ(cutHere && c.inXml, xmlMessages.find(cut) != std::string::npos) << xmlMessages;
        EXPECT_EQ(cutHere, cfgMessages.find(cut) != std::string::npos) << cfgMessages;
        for (const std::string& messages : {xmlMessages, cfgMessages, cfgmodeltest::XmlComments(xml)}) {
            // The general wording is kept for passwords with another cause; a length problem must
            // not be reported with it.
            EXPECT_EQ(std::string::npos, messages.find("Could not encrypt")) << messages;
            // 18 characters are two rounds of the pattern, which catches even a message that shows
            // just the beginning.
            EXPECT_EQ(std::string::npos, messages.find(password.substr(0, 18))) << messages;
        }
        // The text written back reads as itself, with nothing cut any more.
        auto again = fltest::NewDocument({.capabilities = kCaps});
        ASSERT_EQ(1, again->Load(cfg.c_str())) << again->GetParserOutput().Str();
        {
            cfgmodeltest::MessageLog log;
            // The text now holds at most 127 characters, so the second reading loses nothing and
            // the cut warning has no reason to return.
            EXPECT_EQ(cfg, Write(*again, 0));
            EXPECT_EQ(std::string::npos, log.all.find(cut)) << log.all;
        }
        Messages();
    }
    if (!skip.empty())
        GTEST_SKIP() << skip;
}

// A key that is set but cannot be used is not taken for no key: the WARNING of clear passwords
// says why it cannot be used, without showing it.
TEST(UserAuth, AnUnusableKeyIsToldWithWhy)
{
    const char* head = "WARNING: d: the passwords of these users are written in clear text, since ";
    // No key, one character too few, one too many, and the right length of 16 with a tab as the
    // last character. The last row shows that the characters are checked as well as the length.
    const struct {
        const char* key;
        const char* cause;
    } cases[] = {
        {"", "no password-encoding key is set (PasswordEncodingKey): u"},
        {"Kq7-Zr2!mW9#vT4", "the password-encoding key set (PasswordEncodingKey) cannot be used: it has 15 "
                            "characters, and the encoding takes a key of exactly 16: u"},
        {"Kq7-Zr2!mW9#vT4$x", "the password-encoding key set (PasswordEncodingKey) cannot be used: it has 17 "
                              "characters, and the encoding takes a key of exactly 16: u"},
        {"Kq7-Zr2!mW9#vT4\t", "the password-encoding key set (PasswordEncodingKey) cannot be used: it holds a "
                              "character that is not printable ASCII, and the encoding takes a key of 16 printable "
                              "ASCII characters: u"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        PasswordKey key(c.key);
        auto doc = LoadAuth(Section("USERDB", "NAME d\r\nUSERNAME \"u\" PASSWORD \"u-secret\"\r\n"));
        Messages();
        const std::string xml = Write(*doc, kXml);
        Messages();
        // A key that cannot be used does not keep the user out: the password is written in clear,
        // just as without a key, and the warning is what tells the difference.
        EXPECT_EQ("<User Name=\"u\" Password=\"u-secret\" />", Element(xml, "User Name=\"u\""));
        const std::string comments = cfgmodeltest::XmlComments(xml);
        EXPECT_NE(std::string::npos, comments.find(std::string(head) + c.cause)) << comments;
        // Seven characters from the start of the key are enough to notice it being shown. The
        // empty key has nothing to look for.
        if (*c.key) {
            EXPECT_EQ(std::string::npos, comments.find("Kq7-Zr2")) << comments;
        }
    }
}

// Runs a user's own check on what was loaded. The backslash in the name is refused at 8.50 and
// accepted from 8.50.01, so the two rows differ in the firmware alone.
TEST(UserAuth, UserChecks)
{
    const struct {
        const char* what;
        uint32_t firmware;
        const char* line;
        const char* error;
    } cases[] = {
        {"sound", 8700000, "USERNAME \"u\" PASSWORD \"p\" IPPOOL { POOL 10.1.1.1 }", ""},
        {"backslash in the name below 8.50.01", 8500000, "USERNAME \"do\\\\u\" PASSWORD \"p\"",
         "The username contains invalid characters."},
        {"backslash in the name from 8.50.01", 8500100, "USERNAME \"do\\\\u\" PASSWORD \"p\"", ""},
        {"blank in the password", 8700000, "USERNAME \"u\" PASSWORD \"p q\"", "The password contains invalid characters."},
        {"route to a network with user groups", 8700000, "USERNAME \"u\" PASSWORD \"p\" ROUTE { NET lan-net }",
         "The network for this local user cannot contain user authentication information."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = LoadAuth(Section("USERDB", std::string("NAME d\r\n") + c.line + "\r\n"), c.firmware);
        auto* db = Db(*doc, "d");
        ASSERT_NE(nullptr, db);
        // Taken by position, since the user names differ between the rows and one of them contains
        // a backslash.
        auto* user = dynamic_cast<CFWCfgUser*>(db->GetItem(0));
        ASSERT_NE(nullptr, user);
        // Only the last row has a route, so the condition picks that row and swaps its network for
        // the one with a user group.
        if (user->GetRouteNet())  // the parser takes no such network: set here
            user->SetRouteNet(dynamic_cast<CFWCfgNetObject*>(doc->FindNetObject("staff-net", nullptr)));
        EXPECT_EQ(*c.error == '\0', user->Validate());
        EXPECT_EQ(c.error, user->GetErrorText().Str());
    }
}

// ---- rules ----

const std::string kRuleBase =
    Section("CERTIFICATES", "CERT host { CERTFILE h.cer PRIVKEYFILE h.key }\r\nCERT ca { CERTFILE ca.cer }\r\n") +
    Section("USERAUTHSERVERS",
            "NAME r1 RADIUS { SHAREDSECRET \"s1\" IP 10.0.0.1 }\r\nNAME r2 RADIUS { SHAREDSECRET \"s2\" IP 10.0.0.2 }\r\n"
            "NAME r3 RADIUS { SHAREDSECRET \"s3\" IP 10.0.0.3 }\r\nNAME r4 RADIUS { SHAREDSECRET \"s4\" IP 10.0.0.4 }\r\n") +
    Section("ACCOUNTINGSERVERS", "NAME a1 RADIUS { SHAREDSECRET \"t1\" IP 10.0.1.1 }\r\n") +
    Section("USERDB", "NAME Staff\r\nUSERNAME \"u\" PASSWORD \"p\"\r\n");

// Loads one rule per row with the servers, certificates and database of kRuleBase, compares both
// forms, then loads the whole 8.x text again. The expected 8.x line is the normal form, not the
// input: "staff" comes out as the database's own "Staff", the folder in lower case, and a rule
// without a timeout gets IDLETIMEOUT 0. A rule without a name stays unnamed in 8.x and is called
// UserAuthRule_0 in the XML.
TEST(UserAuth, RulesOfEveryAgentAndSourceInBothForms)
{
    struct Case {
        const char* what;
        uint32_t firmware;
        const char* line;
        const char* cfg;
        const char* xml;
        const char* error;  // the conversion message, "" for none
    } const cases[] = {
        {"unnamed HTTP form with realm", 8700000,
         "lan lan-net HTTP { REALM \"Intra net\" HTMLDIR \"My Dir\" } RADIUS { SERVER { r1 } } IDLETIMEOUT 1800",
         "lan  lan-net  HTTP { REALM \"Intra net\"  HTMLDIR \"my dir\" }  Radius { AUTHMETHOD PAP  SERVER { r1 } }  "
         "IDLETIMEOUT 1800  \r\n",
         "<UserAuthRule Name=\"UserAuthRule_0\" Agent=\"HTTP\" AuthSource=\"Radius\" Interface=\"lan\" "
         "OriginatorIP=\"lan-net\" LogEnabled=\"False\" LoginType=\"HtmlForm\" RealmString=\"Intra net\" "
         "RadiusMethod=\"PAP\" RadiusServers=\"r1\" IdleTimeout=\"1800\" "
         "MultipleUsernameLogins=\"Allow\" />",
         "WARNING: cfgitem (position: 0): the login-page folder \"my dir\" matches no HTTP authentication banner "
         "set; the rule uses the set \"Default\"."},
        {"HTTPS basic auth with realm, certificates, XLOG default", 8700000,
         "NAME web lan lan-net DEST 10.9.0.0/16 XLOG { Dest All default } HTTPS { LOGINTYPE BASICAUTH REALM \"R\" "
         "CERT { HOSTCERT host ROOTCERT ca } } LOCAL { DBNAME staff } RADIUS { BYTESSENT SESSIONTIME SERVER { a1 } } "
         "ONEUSERNAMELOGIN REPLACEIDLETIMEOUT 90",
         "NAME web  lan  lan-net  DEST 10.9.0.0/16  XLOG { Dest All default }  HTTPS { LOGINTYPE BASICAUTH  "
         "REALM \"R\"  CERT { HOSTCERT host ROOTCERT ca } }  Local { DBNAME Staff }   RADIUS { BYTESSENT SESSIONTIME "
         "SERVER { a1 } }  ONEUSERNAMELOGIN  REPLACEIDLETIMEOUT 90  \r\n",
         "<UserAuthRule Name=\"web\" Agent=\"HTTPS\" AuthSource=\"Local\" Interface=\"lan\" OriginatorIP=\"lan-net\" "
         "TerminatorIP=\"10.9.0.0/16\" LogEnabled=\"True\" LogSeverity=\"Default\" LoginType=\"BasicAuth\" "
         "HostCertificate=\"host\" RootCertificate=\"ca\" LocalUserDB=\"Staff\" AccountingServers=\"a1\" "
         "BytesSent=\"True\" PacketsSent=\"False\" BytesReceived=\"False\" PacketsReceived=\"False\" "
         "SessionTime=\"True\" MultipleUsernameLogins=\"ReplaceExisting\" "
         "ReplaceIdleTime=\"90\" />",
         ""},
        {"XAUTH on any, severity 5 before 8.70", 8600000, "any 0.0.0.0/0 XAUTH { } RADIUS { SERVER { r1, r2 } AUTHMETHOD CHAP } x",
         "any  0.0.0.0/0  XAUTH { }  Radius { AUTHMETHOD CHAP  SERVER { r1,r2 } }  IDLETIMEOUT 0  \r\n",
         "<UserAuthRule Name=\"UserAuthRule_0\" Agent=\"XAUTH\" AuthSource=\"Radius\" Interface=\"any\" "
         "OriginatorIP=\"0.0.0.0/0\" LogEnabled=\"False\" RadiusMethod=\"CHAP\" RadiusServers=\"r1,r2\" "
         "MultipleUsernameLogins=\"Allow\" />",
         ""},
        {"PPP with RADIUS and interim accounting", 8700000,
         "any 0.0.0.0/0 PPP { AUTHTYPE PAP AUTHTYPE MSCHAPV2 } RADIUS { SERVER { r2 } CHALLENGEEXPIRE 30 } "
         "RADIUS { DOINTERIM SERVER { a1 } INTERIMINTERVAL 600 } USESERVERTIMEOUT",
         "any  0.0.0.0/0  PPP { AUTHTYPE pap AUTHTYPE mschapv2 }  Radius {   CHALLENGEEXPIRE 30  SERVER { r2 } }   "
         "RADIUS { DOINTERIM yes INTERIMINTERVAL 600 SERVER { a1 } }  USESERVERTIMEOUT  \r\n",
         "<UserAuthRule Name=\"UserAuthRule_0\" Agent=\"PPP\" AuthSource=\"Radius\" Interface=\"any\" "
         "OriginatorIP=\"0.0.0.0/0\" LogEnabled=\"False\" PPPAuthPAP=\"True\" PPPAuthMSCHAPv2=\"True\" "
         "ChallengeExpire=\"30\" RadiusServers=\"r2\" AccountingServers=\"a1\" BytesSent=\"False\" "
         "PacketsSent=\"False\" BytesReceived=\"False\" PacketsReceived=\"False\" SessionTime=\"False\" "
         "SupportInterimAccounting=\"True\" ServerInterimControl=\"False\" InterimValue=\"600\" "
         "UseServerTimeouts=\"True\" MultipleUsernameLogins=\"Allow\" />",
         ""},
        {"EAP with MD5", 8700000, "any 0.0.0.0/0 EAP { AUTHTYPE MD5 7 } RADIUS { SERVER { r1 } } IDLETIMEOUT 1800",
         "any  0.0.0.0/0  EAP { AUTHTYPE MD5 7 }  Radius {   SERVER { r1 } }  IDLETIMEOUT 1800  \r\n",
         "<UserAuthRule Name=\"UserAuthRule_0\" Agent=\"EAP\" AuthSource=\"Radius\" Interface=\"any\" "
         "OriginatorIP=\"0.0.0.0/0\" LogEnabled=\"False\" RadiusServers=\"r1\" IdleTimeout=\"1800\" "
         "MultipleUsernameLogins=\"Allow\" />",
         "ERROR: cfgitem (position: 0): EAP not implemented in core (schema/cfgparser)"},
        {"Disallow keeps no accounting", 8700000, "lan lan-net HTTP { LOGINTYPE BASICAUTH } DISALLOW",
         "lan  lan-net  HTTP { LOGINTYPE BASICAUTH  }  Disallow {  }  ONEUSERNAMELOGIN  \r\n",
         "<UserAuthRule Name=\"UserAuthRule_0\" Agent=\"HTTP\" AuthSource=\"Disallow\" Interface=\"lan\" "
         "OriginatorIP=\"lan-net\" LogEnabled=\"False\" LoginType=\"BasicAuth\" "
         "MultipleUsernameLogins=\"AllowOne\" />",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = LoadAuth(kRuleBase + Section("USERAUTHRULES", std::string(c.line) + "\r\n"), c.firmware);
        CFWCfgUserAuthRule* rule = Rule(*doc, 0);
        ASSERT_NE(nullptr, rule);
        EXPECT_EQ(c.cfg, rule->GetCfgText().Str());
        Messages();
        const std::string xml = Write(*doc, kXml);
        // Element takes the first rule of the XML, which is the right one because each row defines
        // just one.
        EXPECT_EQ(c.xml, Element(xml, "UserAuthRule"));
        const std::string comments = cfgmodeltest::XmlComments(xml);
        // An empty text means that the row makes no statement about messages, not that there must
        // be none.
        if (*c.error) {
            EXPECT_NE(std::string::npos, comments.find(c.error)) << comments;
        }
        // The 8.x text reads back as the same rule.
        const std::string cfg = Write(*doc, 0);
        // The same firmware as at the first load, because what is read and written depends on it.
        auto again = fltest::NewDocument({.capabilities = kCaps, .firmware = c.firmware});
        ASSERT_EQ(1, again->Load(cfg.c_str())) << again->GetParserOutput().Str() << cfg;
        ASSERT_NE(nullptr, Rule(*again, 0));
        EXPECT_EQ(rule->GetCfgText().Str(), Rule(*again, 0)->GetCfgText().Str());
        // The comparison above covers the rule; this one covers the entire document, so a change
        // in any other section shows too.
        EXPECT_EQ(cfg, Write(*again, 0));
    }
    Messages();
}

// 8.x allows several logins per user name unless ONEUSERNAMELOGIN (or DISALLOW, which the
// parser reads as one login) says otherwise; only a replace idle time lets a new login replace
// the old one. 9.x's default is one login, so every rule says which.
TEST(UserAuth, EachRuleKeepsItsLoginsPerUserName)
{
    // Every row starts from the same rule and differs in its source and restriction part.
    // REPLACEIDLETIMEOUT turns "AllowOne" into "ReplaceExisting", and DISALLOW yields one login
    // without saying so itself.
    const struct {
        const char* restriction;
        const char* xml;
    } cases[] = {
        {"RADIUS { SERVER { r1 } } IDLETIMEOUT 60", "MultipleUsernameLogins=\"Allow\" />"},
        {"RADIUS { SERVER { r1 } } IDLETIMEOUT 60 ONEUSERNAMELOGIN", "MultipleUsernameLogins=\"AllowOne\" />"},
        {"RADIUS { SERVER { r1 } } IDLETIMEOUT 60 ONEUSERNAMELOGIN REPLACEIDLETIMEOUT 30",
         "MultipleUsernameLogins=\"ReplaceExisting\" ReplaceIdleTime=\"30\" />"},
        {"DISALLOW", "MultipleUsernameLogins=\"AllowOne\" />"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.restriction);
        auto doc = LoadAuth(kRuleBase + Section("USERAUTHRULES", std::string("NAME r lan lan-net XAUTH { } ") +
                                                                     c.restriction + "\r\n"));
        const std::string element = Element(Write(*doc, kXml), "UserAuthRule");
        Messages();
        ASSERT_GE(element.size(), std::strlen(c.xml)) << element;
        // Compares everything from the attribute to the end of the element, so a ReplaceIdleTime
        // that does not belong there fails the test as well.
        EXPECT_EQ(c.xml, element.substr(element.find("MultipleUsernameLogins"))) << element;
    }
}

// The first rule already has the name that the unnamed second one would be given, so the second
// has to move on to another. The rest of the test changes these two loaded rules step by step, and
// later steps build on the earlier ones.
TEST(UserAuth, RuleNamesSeveritiesBannersAndServerLists)
{
    auto doc = LoadAuth(kRuleBase + Section("USERAUTHRULES",
                                            "NAME UserAuthRule_0 any 0.0.0.0/0 XAUTH { } RADIUS { SERVER { r1 } } x\r\n"
                                            "any 0.0.0.0/0 XAUTH { } RADIUS { SERVER { r1 } } x\r\n"));
    Messages();
    std::string xml = Write(*doc, kXml);
    EXPECT_NE(std::string::npos, xml.find("<UserAuthRule Name=\"UserAuthRule_0\" ")) << xml;
    // The name in use gets a further "_0", which keeps the names in the XML unique.
    EXPECT_NE(std::string::npos, xml.find("<UserAuthRule Name=\"UserAuthRule_0_0\" ")) << xml;

    // Without XLOG the severity follows the firmware.
    for (uint32_t firmware : {8600000u, 8700000u}) {
        // Two firmwares, one on each side of 8.70; the expected severity is asked of the document
        // itself, so no number is fixed here.
        auto d = LoadAuth(kRuleBase + Section("USERAUTHRULES", "any 0.0.0.0/0 XAUTH { } DISALLOW\r\n"), firmware);
        EXPECT_EQ(SeverityWithoutReceiver(d.get()), Rule(*d, 0)->GetLogSeverity()) << firmware;
    }

    // A login type 9.x has no form for is left out with an ERROR naming the rule.
    CFWCfgUserAuthRule* web = Rule(*doc, 0);
    // The rule was loaded with XAUTH; a login type is written for a web agent, so the agent is
    // changed before an impossible type is set.
    web->SetAgent(CFGAUTH_AGENT_HTTP);
    web->SetLoginType(7);
    xml = Write(*doc, kXml);
    EXPECT_EQ(std::string::npos, Element(xml, "UserAuthRule Name=\"UserAuthRule_0\"").find("LoginType")) << xml;
    EXPECT_NE(std::string::npos, xml.find("ERROR: UserAuthRule_0: Unknown LoginType")) << cfgmodeltest::XmlComments(xml);

    CFWCfgUserAuthRule* rule = Rule(*doc, 1);
    // A list naming one server twice, or an unknown one, is not taken.
    EXPECT_EQ(0, rule->SetAuthServers("r1, R1"));
    EXPECT_EQ(0, rule->SetAuthServers("r1,nosuch"));
    // Both refused lists left the earlier one in place: a list is taken as a whole or not at all.
    EXPECT_EQ("r1", rule->GetAuthServersText().Str());
    // Blanks and empty entries are skipped, and the order of the names is kept.
    EXPECT_EQ(1, rule->SetAuthServers(" ,r2 ,, r1"));
    EXPECT_EQ("r2,r1", rule->GetAuthServersText().Str());
    // An empty list is accepted and clears the servers; it is the rule's check that asks for at
    // least one.
    EXPECT_EQ(1, rule->SetAuthServers(""));
    EXPECT_EQ(0, rule->GetAuthServerCount());

    // A Disallow rule keeps its accounting servers but writes them in neither form.
    rule->SetAuthSource(CFGAUTH_SOURCE_DISALLOW);
    EXPECT_EQ(1, rule->SetAccountingServers("a1"));
    EXPECT_EQ(1, rule->GetAccountingServerCount());
    // The search depends on case: the accounting part is written "RADIUS {", whereas the
    // authentication source is written "Radius {".
    EXPECT_EQ(std::string::npos, rule->GetCfgText().Str().find("RADIUS {")) << rule->GetCfgText().Str();
    Messages();
    xml = Write(*doc, kXml);
    EXPECT_EQ(std::string::npos, xml.find("AccountingServers=")) << xml;
    rule->SetAuthSource(CFGAUTH_SOURCE_LOCAL);
    // The servers were kept on the rule while it was a Disallow rule, so changing the source is
    // enough to have them written again.
    EXPECT_NE(std::string::npos, rule->GetCfgText().Str().find(" RADIUS { ")) << rule->GetCfgText().Str();
}

// A DSA host certificate (read from the datasource's Certificates folder at load) fails the
// rule's check; the certificate is made by openssl.
TEST(UserAuth, ADsaHostCertificateFailsTheRuleCheck)
{
    if (!fltest::RequirePeerTool("openssl")) return;
    fltest::TempDir root;
    // The load looks for certificate files in this subfolder of the document's folder, so the
    // CERTFILE name in the text is given without a path.
    const std::string d = root.path() + "/Certificates/";
    std::filesystem::create_directories(d);
    // The least that `openssl req` needs, so that the result does not hang on the machine's own
    // openssl.cnf; the subject comes from the command line.
    fltest::WriteFile(root.path() + "/req.cnf", "[req]\ndistinguished_name=dn\nprompt=no\n[dn]\n");
    // The order counts, since the second command reads the parameter file written by the first.
    // -nodes leaves the key without a passphrase, so nothing has to be asked for.
    const std::vector<std::vector<std::string>> commands = {
        {"openssl", "dsaparam", "-out", d + "dsa.params", "1024"},
        {"openssl", "req", "-x509", "-newkey", "dsa:" + d + "dsa.params", "-nodes", "-keyout", d + "dsa.key", "-out",
         d + "dsa.cer", "-days", "30", "-subj", "/CN=dsa.example.com", "-config", root.path() + "/req.cnf"},
    };
    for (const auto& command : commands) {
        const fltest::CommandResult made = fltest::RunCommand(command);
        // An openssl that will not make DSA keys says nothing about the code under test, so the
        // test is skipped with its message.
        if (made.exitCode != 0)
            GTEST_SKIP() << "openssl cannot make a DSA certificate here: " << made.err;
    }
    // Built directly and not with LoadAuth, because the document has to know the folder before it
    // loads.
    auto doc = fltest::NewDocument({.capabilities = kCaps, .folder = root.path().c_str()});
    const std::string text = kBase + Section("CERTIFICATES", "CERT dsa { CERTFILE dsa.cer PRIVKEYFILE dsa.key }\r\n") +
                             Section("USERDB", "NAME Staff\r\nUSERNAME \"u\" PASSWORD \"p\"\r\n") +
                             Section("USERAUTHRULES",
                                     "lan lan-net HTTPS { CERT { HOSTCERT dsa } } LOCAL { DBNAME Staff } IDLETIMEOUT 60\r\n");
    ASSERT_EQ(1, doc->Load(text.c_str())) << doc->GetParserOutput().Str();
    CFWCfgUserAuthRule* rule = Rule(*doc, 0);
    ASSERT_NE(nullptr, rule);
    // The rule itself loads without trouble; the kind of certificate is refused only by the check.
    EXPECT_FALSE(rule->Validate());
    EXPECT_EQ("DSA certificates are not supported in user authentication rules (Certificate 'dsa')",
              rule->GetErrorText().Str());
}

// Each row breaks one thing in a rule that is otherwise in order, so the message shows which check
// answered. Where a row breaks something a later check would also mind, the expected text fixes
// which comes first. A Disallow rule passes without an interface, while the same change to a
// RADIUS rule is refused.
TEST(UserAuth, RuleChecksInOrder)
{
    struct Case {
        const char* line;
        // Makes states on the loaded rule that its line does not have, such as no interface, no
        // database, or an interim interval of 59, one below the least allowed. Null leaves the
        // rule as read.
        std::function<void(CFWCfgUserAuthRule&)> change;
        const char* error;
    } const cases[] = {
        {"any 0.0.0.0/0 XAUTH { } RADIUS { SERVER { r1 } } x", nullptr, ""},
        {"ANY 0.0.0.0/0 XAUTH { } RADIUS { SERVER { r1 } } x", nullptr, ""},
        {"any 0.0.0.0/0 XAUTH { } DISALLOW", [](CFWCfgUserAuthRule& r) { r.SetInterface(nullptr); }, ""},
        {"lan lan-net HTTPS { } RADIUS { SERVER { r1 } } x", nullptr,
         "There is no valid host certificate for this user authentication rule."},
        {"any 0.0.0.0/0 XAUTH { } RADIUS { SERVER { r1 } } x", [](CFWCfgUserAuthRule& r) { r.SetAuthServers(""); },
         "At least one user authentication server has to be specified."},
        {"any 0.0.0.0/0 XAUTH { } RADIUS { SERVER { r1 } } x", [](CFWCfgUserAuthRule& r) { r.SetInterface(nullptr); },
         "No valid interface is specified for this user authentication rule."},
        {"any 0.0.0.0/0 XAUTH { } RADIUS { SERVER { r1 } } x", [](CFWCfgUserAuthRule& r) { r.SetSource(nullptr); },
         "No valid network is specified for this user authentication rule."},
        {"any 0.0.0.0/0 XAUTH { } RADIUS { SERVER { r1 } } x",
         [](CFWCfgUserAuthRule& r) {
             // staff-net is defined with a user group, which the source of a rule may not have.
             r.SetSource(dynamic_cast<CFWCfgNetObject*>(r.GetDocument()->FindNetObject("staff-net", nullptr)));
         },
         "The network for this user authentication rule cannot contain user authentication information."},
        {"lan 0.0.0.0/0 XAUTH { } RADIUS { SERVER { r1 } } x", nullptr, "Using XAUTH requires 'ANY' as interface."},
        {"any 0.0.0.0/0 PPP { AUTHTYPE PAP } RADIUS { SERVER { r1 } } x", [](CFWCfgUserAuthRule& r) { r.SetPppAuthTypes(0); },
         "At least one authentication type has to be specified"},
        {"lan lan-net HTTP { } RADIUS { SERVER { r1 } } x", [](CFWCfgUserAuthRule& r) { r.SetIdleTimeout(0); },
         "At least one of the timeouts('Idle', 'Session' or 'Use Server Timeouts') has to be specified."},
        {"lan lan-net HTTP { } RADIUS { SERVER { r1 } } SESSIONTIMEOUT 60 ONEUSERNAMELOGIN REPLACEIDLETIMEOUT 9",
         [](CFWCfgUserAuthRule& r) { r.SetIdleTimeout(0); },
         "The idle timeout has to be set if allowing one login per username and replace existing user."},
        {"lan lan-net HTTP { } LOCAL { DBNAME Staff } IDLETIMEOUT 60", [](CFWCfgUserAuthRule& r) { r.SetUserDb(nullptr); },
         "No valid user database is specified for this user authentication rule."},
        {"any 0.0.0.0/0 XAUTH { } RADIUS { SERVER { r1 } } RADIUS { DOINTERIM SERVER { a1 } INTERIMINTERVAL 60 }",
         [](CFWCfgUserAuthRule& r) { r.SetInterimInterval(59); }, "Interim intervall must be atleast 60 seconds"},
        {"NAME 9bad any 0.0.0.0/0 XAUTH { } DISALLOW", nullptr, "The name \"9bad\" has to begin with a letter."},
        {"any 0.0.0.0/0 XAUTH { } RADIUS { SERVER { r1, r2, r3 } } x",
         [](CFWCfgUserAuthRule& r) { EXPECT_EQ(1, r.SetAuthServers("r1,r2,r3,r4")); },
         "The number of user authentication servers cannot exceed 3 in one rule."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto doc = LoadAuth(kRuleBase + Section("USERAUTHRULES", std::string(c.line) + "\r\n"));
        // Asserted first, as a line that the parser refused would leave no rule to change or
        // check.
        CFWCfgUserAuthRule* rule = Rule(*doc, 0);
        ASSERT_NE(nullptr, rule);
        if (c.change)
            c.change(*rule);
        EXPECT_EQ(*c.error == '\0', rule->Validate());
        EXPECT_EQ(c.error, rule->GetErrorText().Str());
    }
}

// ---- whole fixtures ----

// Both server lists, two databases (the guest's password kept as the "crypt1:" text of the test
// key and block) and rules of every agent and source (userauth.cfg); names, secrets, passwords,
// groups, realms and comments with quotes, '<', '&', "--" and bytes above 127
// (userauth-hostile.cfg). Goldens of both forms; the 8.x text reads back to the same text and
// the same records, and the XML is well-formed.
TEST(UserAuth, FixturesMatchTheReviewedGoldens)
{
    const std::string folder = fltest::SourceDir() + "/tests/cfgmodel/";
    // Collects the XML of both fixtures, in the order of the names in the loop, for the checks
    // after it.
    std::vector<std::string> xmls;
    for (const std::string name : {"userauth", "userauth-hostile"}) {
        SCOPED_TRACE(name);
        const std::string input = fltest::ReadFile(folder + "fixtures/" + name + ".cfg");
        // A missing or empty fixture would otherwise load as an empty document and could pass for
        // a good one.
        ASSERT_FALSE(input.empty());
        auto doc = fltest::NewDocument({.capabilities = kCaps});
        ASSERT_EQ(1, doc->Load(input.c_str())) << doc->GetParserOutput().Str();
        std::string messages;
        std::string cfg, xml;
        {
            // Spans both writes, so the messages that go into the comparison of records cover the
            // 8.x text as well as the XML.
            cfgmodeltest::MessageLog log;
            cfg = Write(*doc, 0);
            xml = Write(*doc, kXml);
            messages = log.all;
        }
        for (const auto& [file, out] : {std::pair{name + ".cfg", cfg}, std::pair{name + ".xml", xml}})
            EXPECT_TRUE(fltest::Golden("tests/cfgmodel/golden/" + file, out));
        // Expects an empty list, that is, no section of the input whose records went missing in
        // the loaded document.
        EXPECT_EQ(std::vector<std::string>(), fltest::LostRecordSections(input, *doc, messages)) << messages;
        auto again = fltest::NewDocument({.capabilities = kCaps});
        ASSERT_EQ(1, again->Load(cfg.c_str())) << again->GetParserOutput().Str();
        // The text written from the text read back has to be the same, so a further round trip
        // changes nothing.
        EXPECT_EQ(cfg, Write(*again, 0));
        EXPECT_EQ(std::vector<std::string>(), fltest::LostRecordSections(cfg, *again, ""));
        xmls.push_back(xml);
    }

    // The guest's text is the test key's encoding, and openssl gives the password back.
    const uint8_t key[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    // A fixed block in place of one from the generator makes the encoding come out the same in
    // every run, which is what allows it to stand in a fixture.
    const uint8_t block[8] = {1, 2, 3, 4, 250, 251, 252, 253};
    char encoded[128] = {};
    ASSERT_EQ(1, EncryptPasswordWith(encoded, sizeof encoded, "gu3st-pw", key, block));
    // The first entry is the "userauth" fixture, the one that holds the guest.
    EXPECT_NE(std::string::npos, xmls[0].find(std::string("Password=\"") + encoded + "\"")) << encoded;
    std::string skip;
    // A second opinion from openssl: the comparison above would also hold if the encoding were
    // wrong in the same way in the fixture and in the code.
    const std::string plain = DecodeWithOpenssl(encoded, kKey, skip);
    if (skip.empty()) {
        EXPECT_EQ("gu3st-pw", plain);
    }
    if (!fltest::RequirePeerTool("xmllint")) return;
    // One entry is expected for each XML, and each has to be empty, meaning that nothing was found
    // wrong with it.
    EXPECT_EQ(std::vector<std::string>(xmls.size()), fltest::XmlProblems(xmls));
    if (!skip.empty())
        GTEST_SKIP() << skip;
}

}  // namespace
