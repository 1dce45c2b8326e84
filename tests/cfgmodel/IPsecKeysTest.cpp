// Pre-shared keys, LDAP servers, ID lists and remote IDs of the IPSEC group over the parser
// fake: their 8.x lines and 9.x elements, what loads as one entry, and their checks.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "IfaceFixture.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/vpn/CFWCfgIDLists.h"
#include "cfgmodel/vpn/CFWCfgIPsecSect.h"
#include "cfgmodel/auth/CFWCfgLDAPServer.h"
#include "cfgmodel/vpn/CFWCfgPSK.h"

namespace {

using namespace ifacetest;

constexpr uint32_t kVpn = 0x1;
constexpr uint32_t kIkev2 = 0x1000;

// Stands for one record from the parser; the braces zero what is not set here. hex decides how the
// key is read: "0x12" with 0 is a text of four characters, not a number.
CfgPskRec Key(const char* name, int hex, const char* key)
{
    CfgPskRec r{};
    Put(r.name, name);
    r.hexKey = hex;
    Put(r.key, key);
    return r;
}

// Port 0 stands for a line that names no port, and neither writer puts one out for it.
CfgLdapRec Ldap(const char* server, uint16_t port, const char* user = "", const char* password = "")
{
    CfgLdapRec r{};
    Put(r.server, server);
    r.port = port;
    Put(r.bindName, user);
    Put(r.password, password);
    return r;
}

// The type numbers give IP for 0, DNS for 1, EMAIL for 2 and LDAP_DN for 5 in the 8.x lines. The
// name x can be the same for all, since the writers make up names of their own such as id_1_0.
CfgIdRec Id(int type, const char* value)
{
    CfgIdRec r{};
    r.type = type;
    Put(r.name, "x");
    Put(r.value, value);
    return r;
}

// The tests share an order of calls: MakeGroup, then fill cfgfake::Next() with records, then Load,
// then Text. The text given to Load is an empty IPSEC group; the entries come from the fake.
class IPsecKeys : public SectionsFixture {
protected:
    // May be called again within a test to start on a new document; sections and items then have
    // to be fetched anew through Sub. parent is the group of a parent document, or null for a
    // document on its own.
    void MakeGroup(uint32_t capabilities = kVpn, uint32_t firmware = 8700000, CFWCfgIPsecSect* parent = nullptr)
    {
        Make(capabilities, firmware);
        m_doc->AddSection(m_group = new CFWCfgIPsecSect(m_doc.get(), parent));
    }
    CFWCfgSect* Sub(const char* name) { return m_doc->FindSection(name); }
    // The sub-section's text (8.x or XML) and the messages its write filed.
    std::string Text(const char* name, int flags)
    {
        // Flags 0 gives the 8.x text and CFGWRITE_XML the 9.x elements. The document list stays
        // empty here; the ID list test passes one that is filled, to show how the generated names
        // change.
        CString out;
        CFWCfgDocList documents;
        Sub(name)->Write(out, documents, flags);
        return out.Str();
    }

    CFWCfgIPsecSect* m_group = nullptr;
};

TEST_F(IPsecKeys, KeysAreWrittenExactlyWithTheirEscapes)
{
    MakeGroup();
    // The first number of a CfgOrigin is 1 for an entry that comes back with REM or as disabled.
    // The second is its place and does not count when entries are compared: quoted at 2 and at 7
    // is written once. The two spaced keys differ in the first number, so both stay.
    auto& keys = cfgfake::Next().psks;
    keys.push_back({CfgOrigin{0, 2}, Key("quoted", 0, "a\"b\\c")});
    keys.push_back({CfgOrigin{0, 3}, Key("hex", 1, "0x0A0b")});
    keys.push_back({CfgOrigin{0, 4}, Key("zero", 0, "0x12")});
    keys.push_back({CfgOrigin{1, 5}, Key("spaced", 0, " s3cret ")});
    keys.push_back({CfgOrigin{0, 6}, Key("spaced", 0, " s3cret ")});    // same name, other entry
    keys.push_back({CfgOrigin{0, 7}, Key("quoted", 0, "a\"b\\c")});     // the same: written once
    keys.push_back({CfgOrigin{0, 8}, Key("hex", 1, "0a0B")});            // key in another case: kept
    ASSERT_TRUE(Load("IPSEC\r\nEND\r\n"));
    // In 8.x text a quote and a backslash get a backslash in front, and a HEX key gets 0x if it
    // lacks one: 0a0B becomes 0x0a0B, while 0x0A0b is not given a second prefix.
    EXPECT_EQ("  AUTH quoted PSK { ASCII \"a\\\"b\\\\c\" }\r\n"
              "  AUTH hex PSK { HEX \"0x0A0b\" }\r\n"
              "  AUTH zero PSK { ASCII \"0x12\" }\r\n"
              "  REM AUTH spaced PSK { ASCII \" s3cret \" }\r\n"
              "  AUTH spaced PSK { ASCII \" s3cret \" }\r\n"
              "  AUTH hex PSK { HEX \"0x0a0B\" }\r\n"
              "\r\n",
              Text("PSK", 0));
    // XML has other rules: the quote becomes an entity, the backslash stays single, and 0x is
    // taken off a HEX key but not off the ASCII text 0x12.
    EXPECT_EQ("  <PSK Name=\"quoted\" Type=\"ASCII\" PSKAscii=\"a&quot;b\\c\" />\r\n"
              "  <PSK Name=\"hex\" Type=\"HEX\" PSKHex=\"0A0b\" />\r\n"
              "  <PSK Name=\"zero\" Type=\"ASCII\" PSKAscii=\"0x12\" />\r\n"
              "  <PSK Name=\"spaced\" Type=\"ASCII\" PSKAscii=\" s3cret \"  disabled=\"1\" />\r\n"
              "  <PSK Name=\"spaced\" Type=\"ASCII\" PSKAscii=\" s3cret \" />\r\n"
              "  <PSK Name=\"hex\" Type=\"HEX\" PSKHex=\"0a0B\" />\r\n"
              "\r\n",
              Text("PSK", CFGWRITE_XML));
    // Seven records less the merged one leave items 0 to 5. Items 4 and 5 are the second spaced
    // and the second hex: kept because they differ, but flagged because their name is taken.
    EXPECT_TRUE(Sub("PSK")->GetItem(4)->HasPendingError());
    EXPECT_TRUE(Sub("PSK")->GetItem(5)->HasPendingError());

    // The document's own key takes the next free name.
    auto* named = static_cast<CFWCfgPSK*>(Sub("PSK")->CreateItem());
    // Occupies the name that the document's own key would get, so the write has to move on to the
    // one ending in _0.
    named->SetName("RemoteTolvexKey");
    m_doc->SetRemoteKey("00112233");
    CString xml;
    m_doc->Write(xml, CFGWRITE_XML, 4, "2024-05-06 07:08", nullptr);
    EXPECT_NE(std::string::npos, xml.Str().find("<PSK Name=\"RemoteTolvexKey_0\" Type=\"HEX\" PSKHex=\"00112233\" />"));
}

TEST_F(IPsecKeys, EmptySubSectionsWriteTheirEmptyForms)
{
    MakeGroup();
    ASSERT_TRUE(Load("IPSEC\r\nEND\r\n"));
    // Keys and LDAP servers end with a blank line even when there are none, while remote IDs and
    // ID lists write nothing at all.
    for (int flags : {0, int(CFGWRITE_XML)}) {
        EXPECT_EQ("\r\n", Text("PSK", flags));
        EXPECT_EQ("\r\n", Text("DIRSERVICE", flags));
        EXPECT_EQ("", Text("REMOTEID", flags));
        EXPECT_EQ("", Text("IDLISTS", flags));
    }
}

TEST_F(IPsecKeys, KeyValidation)
{
    // An empty error means that the key is valid. A quote in an ASCII key is refused at 8400000
    // and accepted at 8500100; in a HEX key it is refused there too, not being a digit. The 256
    // characters are one more than the limit.
    const struct {
        uint32_t firmware;
        uint32_t encoding;
        const char* name;
        std::string key;
        const char* error;
    } cases[] = {
        {8400000, CFGPSK_ASCII, "k", "a\"b", "The shared secret contains invalid characters."},
        {8500100, CFGPSK_ASCII, "k", "a\"b", ""},
        {8500100, CFGPSK_HEX, "k", "a\"b", "The shared secret contains invalid characters."},
        {8500100, CFGPSK_ASCII, "k", " with blanks ", ""},
        {8500100, CFGPSK_ASCII, "k", "", "The shared secret has to be specified."},
        {8500100, CFGPSK_ASCII, "k", std::string(256, 'k'), "The shared secret can not exceed 255 characters in length."},
        {8500100, CFGPSK_ASCII, "", "x", "The name of this Pre-Shared Key has to be specified."},
    };
    for (const auto& c : cases) {
        // A new group for each case, for the firmware belongs to the document and a second key
        // named k would fail on its name.
        MakeGroup(kVpn, c.firmware);
        auto* key = static_cast<CFWCfgPSK*>(Sub("PSK")->CreateItem());
        key->SetName(c.name);
        key->SetEncoding(c.encoding);
        key->SetKey(c.key.c_str());
        EXPECT_EQ(c.error[0] == '\0', key->Validate()) << c.error;
        EXPECT_EQ(c.error, key->GetErrorText().Str());
        // Validate reports and does not repair: all 256 characters are still there after it
        // refused them.
        EXPECT_EQ(c.key, key->GetKey().Str());
    }
    MakeGroup();
    // The names differ in case alone, which counts as the same name.
    for (const char* name : {"k", "K"}) {
        auto* key = static_cast<CFWCfgPSK*>(Sub("PSK")->CreateItem());
        key->SetName(name);
        key->SetKey("0a");
    }
    auto* second = static_cast<CFWCfgPSK*>(Sub("PSK")->GetItem(1));
    EXPECT_FALSE(second->Validate());
    EXPECT_EQ("The name \"K\" is already in use by another item.", second->GetErrorText().Str());
}

TEST_F(IPsecKeys, LdapServers)
{
    MakeGroup();
    // Host names are compared without regard to case and passwords with it: dir.example and
    // DIR.example become one server, while Pw and pw stay two. The host 9dir.example starts with a
    // digit and still has to be written as a DNS name, not as an address.
    auto& servers = cfgfake::Next().ldaps;
    servers.push_back({CfgOrigin{0, 2}, Ldap("10.0.0.5", 389)});
    servers.push_back({CfgOrigin{0, 3}, Ldap("10.0.0.6", 0, "CORP\\svc", "Pw")});
    servers.push_back({CfgOrigin{0, 4}, Ldap("10.0.0.6", 0, "CORP\\svc", "pw")});  // another password
    servers.push_back({CfgOrigin{0, 5}, Ldap("dir.example", 636)});
    servers.push_back({CfgOrigin{0, 6}, Ldap("DIR.example", 636)});                // the same server
    servers.push_back({CfgOrigin{1, 7}, Ldap("9dir.example", 0)});
    ASSERT_TRUE(Load("IPSEC\r\nEND\r\n"));
    EXPECT_EQ("  LDAP 10.0.0.5 { PORT 389 }\r\n"
              "  LDAP 10.0.0.6 { USERNAME \"CORP\\\\svc\" PASSWORD \"Pw\" }\r\n"
              "  LDAP 10.0.0.6 { USERNAME \"CORP\\\\svc\" PASSWORD \"pw\" }\r\n"
              "  LDAP DNS { dir.example } { PORT 636 }\r\n"
              "  REM LDAP DNS { 9dir.example } { }\r\n"
              "\r\n",
              Text("DIRSERVICE", 0));
    // Username is written even when empty, Password and Port only when there is one. The user name
    // keeps the doubled backslash of the 8.x text here, unlike the ASCII keys.
    EXPECT_EQ("  <LDAPServer Host=\"10.0.0.5\" Username=\"\" Port=\"389\" />\r\n"
              "  <LDAPServer Host=\"10.0.0.6\" Username=\"CORP\\\\svc\" Password=\"Pw\" />\r\n"
              "  <LDAPServer Host=\"10.0.0.6\" Username=\"CORP\\\\svc\" Password=\"pw\" />\r\n"
              "  <LDAPServer Host=\"dns:dir.example\" Username=\"\" Port=\"636\" />\r\n"
              "  <LDAPServer Host=\"dns:9dir.example\" Username=\"\"  disabled=\"1\" />\r\n"
              "\r\n",
              Text("DIRSERVICE", CFGWRITE_XML));
    // The merged server is counted in the group's WARNING, so no record goes without a word.
    CString out;
    CFWCfgDocList documents;
    // Written through the group, since the group sums up merged entries: six records went in, five
    // came out, one is counted.
    m_group->Write(out, documents, CFGWRITE_XML);
    EXPECT_NE(std::string::npos, out.Str().find("WARNING: IPSEC: 1 entries are the same as an earlier entry and are written once."));

    // The exact texts count, including the line end that some messages have and others lack. Two
    // blanks are no host, and the long user name has 32 characters against a limit of 31.
    const struct {
        const char* host;
        const char* user;
        const char* password;
        const char* port;
        const char* error;
    } cases[] = {
        {"10.0.0.5", "", "", "389", ""},
        {"  ", "", "", "389", "The 'IP' field must be present.\r\n"},
        {"10.0.0.5", "", "pw", "389", "A username must be specified if a password is to be used.\r\n"},
        {"10.0.0.5", "u", "pw", "38a", "'Port' must be a numerical value"},
        {"10.0.0.5", "a-user-name-of-thirty-two-chars!", "", "", "The username can not exceed 31 characters in length."},
    };
    for (const auto& c : cases) {
        auto* server = static_cast<CFWCfgLDAPServer*>(Sub("DIRSERVICE")->CreateItem());
        server->SetHost(c.host);
        server->SetUserName(c.user);
        server->SetPassword(c.password);
        server->SetPort(c.port);
        EXPECT_EQ(c.error[0] == '\0', server->Validate()) << c.error;
        EXPECT_EQ(c.error, server->GetErrorText().Str());
        server->DoDelete();
    }
}

TEST_F(IPsecKeys, IdListsWriteGeneratedNamesAndDistinguishedNames)
{
    // This second document plays the parent; its group is passed to MakeGroup below, which ties
    // the gateway's group to it.
    auto parentDoc = std::make_unique<CFWCfg>("dom", "", 0, "", 1, kVpn, 8700000, nullptr, "", nullptr);
    auto* parent = new CFWCfgIPsecSect(parentDoc.get(), nullptr);
    parentDoc->AddSection(parent);
    MakeGroup(kVpn, 8700000, parent);
    auto& next = cfgfake::Next();
    // One record is reused for three lists; push_back stores a copy, so renaming it leaves the
    // earlier ones alone. Members are looked up by list name, so empty, with no entry in ids,
    // loads without members.
    CfgIdListRec list{};
    Put(list.name, "partners");
    next.idLists.push_back({CfgOrigin{0, 4}, list});
    next.ids["partners"] = {{CfgOrigin{0, 2}, Id(0, "192.0.2.10")}, {CfgOrigin{0, 3}, Id(2, "vpn@partner.example")}};
    Put(list.name, "certs");
    // The list is disabled, not its members: REM stands before IDLIST certs, while its three ID
    // lines stay active.
    next.idLists.push_back({CfgOrigin{1, 9}, list});
    next.ids["certs"] = {{CfgOrigin{0, 6}, Id(5, "CN=gw1, O=Acme, C=NL")},
                         {CfgOrigin{0, 7}, Id(5, "CN=John Smith, ST=Utrecht, C=NL")},
                         {CfgOrigin{0, 8}, Id(1, "gw3.example")}};
    Put(list.name, "empty");
    next.idLists.push_back({CfgOrigin{0, 10}, list});
    ASSERT_TRUE(Load("IPSEC\r\nEND\r\n"));
    // Generated names are built from the list's number, from 1, and the member's, from 0: the
    // third ID of certs is id_2_2.
    EXPECT_EQ("  ID id_1_0 IP \"192.0.2.10\"\r\n"
              "  ID id_1_1 EMAIL \"vpn@partner.example\"\r\n"
              "  IDLIST partners id_1_0 id_1_1 \r\n\r\n"
              "  ID id_2_0 LDAP_DN \"CN=gw1, O=Acme, C=NL\"\r\n"
              "  ID id_2_1 LDAP_DN \"CN=John Smith, ST=Utrecht, C=NL\"\r\n"
              "  ID id_2_2 DNS \"gw3.example\"\r\n"
              "  REM   IDLIST certs id_2_0 id_2_1 id_2_2 \r\n\r\n",
              Text("IDLISTS", 0));
    const std::string xml = Text("IDLISTS", CFGWRITE_XML);
    // Components that have an attribute of their own, such as CN, O and C, go there; ST has none
    // and is kept as a pair in DNTuples.
    for (const char* part : {
             "  <IDList Name=\"partners\" >\r\n    <ID Name=\"id_1_0\" Type=\"IP\" IP=\"192.0.2.10\" />\r\n",
             "<ID Name=\"id_1_1\" Type=\"E-Mail\" EMailAddress=\"vpn@partner.example\" />",
             "  <IDList disabled=\"1\" Name=\"certs\" >",
             "<ID Name=\"id_2_0\" Type=\"DistinguishedName\" CommonName=\"gw1\" OrganizationName=\"Acme\" Country=\"NL\" />",
             "<ID Name=\"id_2_1\" Type=\"DistinguishedName\" CommonName=\"John Smith\" Country=\"NL\" "
             "DNTuples=\"{ST;Utrecht}\" />",
             "  </IDList>\r\n\r\n"})
        EXPECT_NE(std::string::npos, xml.find(part)) << part << "\n" << xml;
    // A list without members is left out of the XML, and the check after this one shows that no
    // message is filed for it.
    EXPECT_EQ(std::string::npos, xml.find("empty"));
    EXPECT_EQ("", FlushCfgMessages().Str());

    // A list of the parent document, written along with the gateway's, takes the names of
    // the parent's lists.
    auto* parentLists = static_cast<CFWCfgIDListsSect*>(parent->FindByName("IDLISTS", false));
    ASSERT_NE(nullptr, parentLists);
    auto* inherited = new CFWCfgIDListSect(parentDoc.get(), parentLists);
    parentLists->AddSubSect(inherited);
    inherited->RenameSubSect("hq");
    for (const char* value : {"192.0.2.1", "192.0.2.2"})
        static_cast<CFWCfgID*>(inherited->CreateItem())->SetValue(value);
    CString out;
    // With the gateway's document in the list the generated names get a third number, so id_2_1_0
    // cannot be mixed up with the gateway's own id_2_1.
    CFWCfgDocList documents{m_doc.get()};
    ASSERT_TRUE(inherited->Write(out, documents, 0));
    EXPECT_EQ("  ID id_2_1_0 IP \"192.0.2.1\"\r\n  ID id_2_1_1 IP \"192.0.2.2\"\r\n  IDLIST hq id_2_1_0 id_2_1_1 \r\n\r\n",
              out.Str());
}

// A distinguished name is split at the commas between its components, not at one inside a
// quoted value or behind a backslash; blanks inside a value stay. A component that cannot be
// read is named with its ID and list and left out.
TEST_F(IPsecKeys, DistinguishedNamesSplitAtTheCommasBetweenComponents)
{
    // In the row with Smith, the text is split at the second and third comma only, loses the
    // blanks around keys and values, and gives no message for the empty piece at its end. In
    // CN=a=b the first = divides key and value. Blanks do not divide, so CN=gw1 OU=Sales is one
    // value, with a WARNING; O= has no value and is left out with another.
    const struct {
        const char* dn;
        const char* attributes;  // after Type="DistinguishedName"
        const char* warning;     // "" for none
    } cases[] = {
        {"OU=Road Warriors, O=HQ Example, C=GB",
         "OrganizationalUnit=\"Road Warriors\" OrganizationName=\"HQ Example\" Country=\"GB\" ", ""},
        {"CN=gw1, O=Acme, C=NL", "CommonName=\"gw1\" OrganizationName=\"Acme\" Country=\"NL\" ", ""},
        {"CN=gw1,O=Acme,C=NL", "CommonName=\"gw1\" OrganizationName=\"Acme\" Country=\"NL\" ", ""},
        {"CN=gw1", "CommonName=\"gw1\" ", ""},
        {"  CN = Smith\\, John ,O=Acme ,", "CommonName=\"Smith\\\\, John\" OrganizationName=\"Acme\" ", ""},
        {"CN=\"Doe, Jane\", ST=Lower Saxony, C=DE",
         "CommonName=\"\\&quot;Doe, Jane\\&quot;\" Country=\"DE\" DNTuples=\"{ST;Lower Saxony}\" ", ""},
        {"O=Part\"ner, C=SE", "OrganizationName=\"Part\\&quot;ner\" Country=\"SE\" ", ""},
        {"CN=a=b, MAILTO=x@y.example", "CommonName=\"a=b\" EMailAddress=\"x@y.example\" ", ""},
        {"CN=gw1 OU=Sales", "CommonName=\"gw1 OU=Sales\" ",
         "<!-- WARNING: ID id_1_0 of ID list certs: The distinguished name's component CN=gw1 OU=Sales is read as "
         "one value; separate components with commas -->\r\n"},
        {"CN=gw1, Road Warriors, O=", "CommonName=\"gw1\" ",
         "<!-- WARNING: ID id_1_0 of ID list certs: Could not parse the distinguished name: Road Warriors. Ignored "
         "this parameter -->\r\n"
         "<!-- WARNING: ID id_1_0 of ID list certs: Could not parse the distinguished name: O=. Ignored this "
         "parameter -->\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dn);
        MakeGroup();
        CfgIdListRec list{};
        Put(list.name, "certs");
        cfgfake::Next().idLists.push_back({CfgOrigin{0, 3}, list});
        cfgfake::Next().ids["certs"] = {{CfgOrigin{0, 2}, Id(5, c.dn)}};
        ASSERT_TRUE(Load("IPSEC\r\nEND\r\n"));
        // What the load reported is dropped, so the messages read below come from the XML write
        // alone. They are fetched before the 8.x text is written for the same reason.
        FlushCfgMessages();
        const std::string xml = Text("IDLISTS", CFGWRITE_XML);
        EXPECT_NE(std::string::npos,
                  xml.find(std::string("<ID Name=\"id_1_0\" Type=\"DistinguishedName\" ") + c.attributes + "/>"))
            << xml;
        std::string messages = FlushCfgMessages().Str();
        EXPECT_EQ(c.warning, messages);
        // The 8.x line keeps the name as it was (trimmed, as every value).
        CString dn(c.dn);
        dn.Trim();
        EXPECT_NE(std::string::npos, Text("IDLISTS", 0).find(std::string("LDAP_DN \"") + EscapeCfgString(dn, 0).Str()));
    }
}

// A HEX key goes to 9.x as its digits alone (8.x takes blanks between and around them, 9.x
// refuses them); one that is not hexadecimal once the blanks are gone is left out with an
// ERROR naming it, never showing it. The 8.x line keeps the key as read.
TEST_F(IPsecKeys, HexKeysAreWrittenAsTheirDigits)
{
    // kIkev2 is on so that remote IDs are written to XML too and their HEX keys come under the
    // same rule.
    MakeGroup(kVpn | kIkev2);
    auto& keys = cfgfake::Next().psks;
    keys.push_back({CfgOrigin{0, 2}, Key("spaced", 1, " 3f9a 41c7\t0A1b ")});
    keys.push_back({CfgOrigin{0, 3}, Key("plain", 1, "0x3f9a")});
    keys.push_back({CfgOrigin{0, 4}, Key("bad", 1, "3f9a zz41")});
    keys.push_back({CfgOrigin{0, 5}, Key("blanks", 1, "   ")});
    keys.push_back({CfgOrigin{0, 6}, Key("text", 0, " 3f 9a ")});
    // Same identity, two keys: with the blank taken out, 0a 1b is 0a1b and passes, while the
    // hyphen of 0a-1b stays and makes it fail.
    for (const char* key : {"0a 1b", "0a-1b"}) {
        auto record = std::make_unique<CfgRemoteIdRec>();
        record->idType = 2;
        record->hexKey = 1;
        Put(record->idValue, "peer@example");
        Put(record->key, key);
        cfgfake::Next().remoteIds.push_back({CfgOrigin{0, 7}, *record});
    }
    ASSERT_TRUE(Load("IPSEC\r\nEND\r\n"));
    FlushCfgMessages();
    // The 8.x text puts 0x in front of the key as read, blanks, tab and all, even for keys that
    // the XML refuses.
    EXPECT_EQ("  AUTH spaced PSK { HEX \"0x 3f9a 41c7\t0A1b \" }\r\n"
              "  AUTH plain PSK { HEX \"0x3f9a\" }\r\n"
              "  AUTH bad PSK { HEX \"0x3f9a zz41\" }\r\n"
              "  AUTH blanks PSK { HEX \"0x   \" }\r\n"
              "  AUTH text PSK { ASCII \" 3f 9a \" }\r\n"
              "\r\n",
              Text("PSK", 0));
    // bad and blanks are absent: the one holds zz, the other has no digits left. The key named
    // text keeps its blanks, since stripping applies to HEX alone.
    EXPECT_EQ("  <PSK Name=\"spaced\" Type=\"HEX\" PSKHex=\"3f9a41c70A1b\" />\r\n"
              "  <PSK Name=\"plain\" Type=\"HEX\" PSKHex=\"3f9a\" />\r\n"
              "  <PSK Name=\"text\" Type=\"ASCII\" PSKAscii=\" 3f 9a \" />\r\n"
              "\r\n",
              Text("PSK", CFGWRITE_XML));
    const std::string remote = Text("REMOTEID", CFGWRITE_XML);
    EXPECT_EQ("  <PSK Name=\"RemoteIDKey_0\" Type=\"HEX\" PSKHex=\"0a1b\" />\r\n"
              "  <RemoteIDList Type=\"E-Mail\" Value=\"peer@example\" Key=\"RemoteIDKey_0\" />\r\n"
              "\r\n",
              remote);
    // The order is that of the writes above, keys first and then remote IDs. The second remote ID
    // is number 1, counting from 0.
    EXPECT_EQ("<!-- ERROR: bad: the HEX key is not a text of hexadecimal digits; the key is left out. -->\r\n"
              "<!-- ERROR: blanks: the HEX key is not a text of hexadecimal digits; the key is left out. -->\r\n"
              "<!-- ERROR: remote_id_1: the HEX key is not a text of hexadecimal digits; the key is left out. -->\r\n",
              FlushCfgMessages().Str());
}

TEST_F(IPsecKeys, EqualIdListsLoadAsOneAndOthersOfTheNameKeepTheError)
{
    MakeGroup();
    auto& next = cfgfake::Next();
    CfgIdListRec list{};
    Put(list.name, "partners");
    // Three lists, equal in name and members and differing in place alone; the place does not
    // count, so one list remains, without a name error.
    for (int line : {3, 5, 7})
        next.idLists.push_back({CfgOrigin{0, line}, list});
    // The fake hands every list of the name the same members: the second and third are equal.
    next.ids["partners"] = {{CfgOrigin{0, 2}, Id(0, "192.0.2.10")}};
    ASSERT_TRUE(Load("IPSEC\r\nEND\r\n"));
    EXPECT_EQ(1, Sub("IDLISTS")->GetSubSectCount());
    EXPECT_FALSE(Sub("IDLISTS")->GetSubSect(0)->HasSubSectError());
    auto* other = new CFWCfgIDListSect(m_doc.get(), static_cast<CFWCfgIDListsSect*>(Sub("IDLISTS")));
    Sub("IDLISTS")->AddSubSect(other);
    other->RenameSubSect("PARTNERS");
    auto* id = static_cast<CFWCfgID*>(other->CreateItem());
    id->SetValue("192.0.2.11");
    EXPECT_TRUE(static_cast<CFWCfgIDListsSect*>(Sub("IDLISTS"))->IsSubSectUnique(other));
    try {
        Sub("IDLISTS")->CheckUniqueSubSect(other);
        ADD_FAILURE() << "a second PARTNERS must clash";
    } catch (CFWCfgSubSectException* e) {
        delete e;  // thrown by pointer: the catcher frees it
    }
}

TEST_F(IPsecKeys, RemoteIdsWithoutIkev2AreReportedOnce)
{
    // Runs without and with kIkev2: first the two records must yield one notice and no XML
    // elements, then two elements of each kind and no notice.
    for (uint32_t capabilities : {kVpn, kVpn | kIkev2}) {
        MakeGroup(capabilities);
        for (const char* key : {"first key", "second key"}) {
            auto record = std::make_unique<CfgRemoteIdRec>();
            record->idType = 2;
            Put(record->idValue, "peer@example");
            Put(record->key, key);
            cfgfake::Next().remoteIds.push_back({CfgOrigin{0, 3}, *record});
        }
        ASSERT_TRUE(Load("IPSEC\r\nEND\r\n"));
        FlushCfgMessages();
        const std::string xml = Text("REMOTEID", CFGWRITE_XML);
        const std::string messages = FlushCfgMessages().Str();
        const bool ikev2 = capabilities & kIkev2;
        auto count = [](const std::string& text, const std::string& part) {
            size_t n = 0;
            for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
                ++n;
            return n;
        };
        EXPECT_EQ(ikev2 ? 2u : 0u, count(xml, "<RemoteIDList ")) << xml;
        EXPECT_EQ(ikev2 ? 2u : 0u, count(xml, "<PSK ")) << xml;
        // Keys are numbered from 0, so the second remote ID must point to RemoteIDKey_1 and not to
        // the first one's key.
        EXPECT_EQ(ikev2 ? 1u : 0u,
                  count(xml, "<RemoteIDList Type=\"E-Mail\" Value=\"peer@example\" Key=\"RemoteIDKey_1\" />"))
            << xml;
        const std::string ignored = "REMOTE_ID entries (pre-shared keys bound to remote identities) are not converted";
        EXPECT_EQ(ikev2 ? 0u : 1u, count(messages, ignored)) << messages;
        // The key texts are secrets and must not turn up in a message in either run.
        EXPECT_EQ(0u, count(messages, "first key") + count(messages, "second key")) << messages;
    }
}

}  // namespace
