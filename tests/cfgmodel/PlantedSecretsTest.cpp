// Every secret-bearing field the 8.x parser reads, planted on a line that draws a report: an
// error behind the secret, a warning, an error in front of it. The downloaded configuration
// is loaded as the gateway entry loads it, and no part of the secret may reach the parser's
// report (the document's message text), a conversion message, an entry's error text or a
// write's re-parse report, while the rest of the excerpt stays readable.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "ReportTexts.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr const char* kDate = "2024-05-06 07:08";

// Capabilities: VPN, user authentication, XAUTH, RADIUS, dynamic routing; with and without IKEv2
// (XAUTH clients and LDAP passwords need IKEv1, remote-ID keys IKEv2).
constexpr uint32_t kIkev1 = 0x1 | 0x10 | 0x40 | 0x80 | 0x400;
constexpr uint32_t kIkev2 = kIkev1 | 0x1000;

// Interfaces every case may name; IFACES cases add their line to this section.
constexpr const char* kIfaces =
    "IFACES\r\n"
    "lan BUILTIN { } 192.168.0.1 192.168.0.255\r\n"
    "wan BUILTIN { } 10.0.0.2 10.0.0.255\r\n";

// IPSEC objects the IPSEC cases name.
constexpr const char* kIpsecBase =
    "ALGORITHM aes CIPHER TYPE \"aes-cbc\"\r\n"
    "ALGORITHM sha HASH TYPE \"sha1\"\r\n"
    "ALGORITHM hm HMAC TYPE \"hmac-sha1-96\"\r\n"
    "LIFE l1 HARD 3600 0\r\n"
    "PROPOSAL ike1 IKE CIPHER aes HASH sha LIFE l1\r\n"
    "PROPOSAL esp1 ESP CIPHER aes HMAC hm LIFE l1\r\n"
    "PROPOSALLIST ikel ike1\r\n"
    "PROPOSALLIST ipl esp1\r\n"
    "ID me IP \"10.1.0.1\"\r\n"
    "AUTH base PSK { ASCII \"base-key-1\" }\r\n";
constexpr const char* kConn =
    "CONN t1 LOCAL_NET 192.168.0.0/24 REMOTE_NET 10.2.0.0/24 IKEPROPLIST ikel IPSECPROPLIST ipl AUTH base";

enum Kind { kErrorBehind, kWarning, kErrorInFront };

struct Case {
    const char* field;
    Kind kind;
    uint32_t capabilities;
    uint32_t firmware;
    const char* section;  // the section the line is placed in; empty: outside sections
    const char* before;   // lines of that section before the planted line
    const char* line;     // "$S" stands for the secret, "$CONN" for a tunnel's needed words
    const char* secret;
    const char* site;     // the report the line must draw, as "(S1234)"
    const char* shown;    // text of the excerpt that stays as written
};

// Quoted secrets hold a blank (a handler sees them as two words) and punctuation; unquoted
// ones are single words.
constexpr const char* kQuoted = "Qz7 Kv!9#w";
constexpr const char* kWord = "Qz7Kv9w-Jx";
constexpr const char* kHex = "0x7e1f 9c3b";
constexpr const char* kUrlPassword = "Qz7Kv9w%21";

const Case kCases[] = {
    // IFACES: PPPoE, PPTP and L2TP client passwords.
    {"PPPoE password", kErrorBehind, kIkev1, 8700000, "IFACES", "",
     "ext PPPOE { PHYSIFACE wan USERNAME \"joe\" PASSWORD \"$S\" AUTHTYPE BOGUS } 0.0.0.0 0.0.0.0", kQuoted,
     "(S1397)", "AUTHTYPE BOGUS"},
    {"PPPoE password", kWarning, kIkev1, 8700000, "IFACES", "",
     "ext PPPOE { PHYSIFACE wan USERNAME \"joe\" PASSWORD \"$S\" FOO } 0.0.0.0 0.0.0.0", kQuoted, "(S1424)",
     "PHYSIFACE wan"},
    {"PPPoE password", kErrorInFront, kIkev1, 8700000, "IFACES", "",
     "ext PPPOE { PHYSIFACE wan AUTHTYPE BOGUS USERNAME \"joe\" PASSWORD \"$S\" } 0.0.0.0 0.0.0.0", kQuoted,
     "(S1397)", "AUTHTYPE BOGUS"},
    {"PPPoE password, unquoted", kErrorInFront, kIkev1, 8700000, "IFACES", "",
     "ext PPPOE { PHYSIFACE wan USERNAME \"joe\" PASSWORD $S } 0.0.0.0 0.0.0.0", kWord, "(S1358)", "PASSWORD"},
    {"PPPoE password, misspelt keyword", kWarning, kIkev1, 8700000, "IFACES", "",
     "ext PPPOE { PHYSIFACE wan USERNAME \"joe\" PASWORD $S } 0.0.0.0 0.0.0.0", kWord, "(S1424)", "PHYSIFACE wan"},
    {"PPTP password", kErrorBehind, kIkev1, 8700000, "IFACES", "",
     "vpn PPTP { REMOTEGW 10.9.9.9 USERNAME \"joe\" PASSWORD \"$S\" AUTHTYPE BOGUS } 0.0.0.0 0.0.0.0", kQuoted,
     "(S1634)", "AUTHTYPE BOGUS"},
    {"PPTP password", kWarning, kIkev1, 8700000, "IFACES", "",
     "vpn PPTP { REMOTEGW 10.9.9.9 USERNAME \"joe\" PASSWORD \"$S\" FOO } 0.0.0.0 0.0.0.0", kQuoted, "(S1725)",
     "REMOTEGW 10.9.9.9"},
    {"PPTP password", kErrorInFront, kIkev1, 8700000, "IFACES", "",
     "vpn PPTP { REMOTEGW 10.9.9.9 AUTHTYPE BOGUS USERNAME \"joe\" PASSWORD \"$S\" } 0.0.0.0 0.0.0.0", kQuoted,
     "(S1634)", "AUTHTYPE BOGUS"},
    {"L2TP password", kErrorBehind, kIkev1, 8700000, "IFACES", "",
     "vpn L2TP { REMOTEGW 10.9.9.9 USERNAME \"joe\" PASSWORD \"$S\" AUTHTYPE BOGUS } 0.0.0.0 0.0.0.0", kQuoted,
     "(S1634)", "AUTHTYPE BOGUS"},
    {"L2TP password", kWarning, kIkev1, 8700000, "IFACES", "",
     "accept L2TP { REMOTEGW 10.9.9.9 USERNAME \"joe\" PASSWORD \"$S\" } 0.0.0.0 0.0.0.0", kQuoted, "(S841)",
     "REMOTEGW 10.9.9.9"},
    {"L2TP password", kErrorInFront, kIkev1, 8700000, "IFACES", "",
     "vpn L2TP { REMOTEGW 10.9.9.9 AUTHTYPE BOGUS PASSWORD \"$S\" } 0.0.0.0 0.0.0.0", kQuoted, "(S1634)",
     "AUTHTYPE BOGUS"},

    // IPSEC: pre-shared keys of AUTH and REMOTE_ID, LDAP passwords, XAUTH client passwords.
    {"PSK (ASCII)", kErrorBehind, kIkev1, 8700000, "IPSEC", kIpsecBase, "AUTH a PSK { ASCII \"$S\" BOGUS }",
     kQuoted, "(S1825)", "BOGUS"},
    {"PSK (ASCII)", kWarning, kIkev1, 8700000, "IPSEC", kIpsecBase,
     "AUTH a PSK { ASCII \"$S\" IDLIST nosuch }", kQuoted, "(S1820)", "IDLIST nosuch"},
    {"PSK (ASCII)", kErrorInFront, kIkev1, 8700000, "IPSEC", kIpsecBase,
     "AUTH a PSK { LOCAL_ID nosuch ASCII \"$S\" }", kQuoted, "(S1805)", "LOCAL_ID nosuch"},
    {"PSK (HEX)", kErrorBehind, kIkev1, 8700000, "IPSEC", kIpsecBase, "AUTH a PSK { HEX \"$S\" BOGUS }", kHex,
     "(S1825)", "BOGUS"},
    {"PSK (HEX)", kWarning, kIkev1, 8700000, "IPSEC", kIpsecBase, "AUTH a PSK { HEX \"$S\" IDLIST nosuch }",
     kHex, "(S1820)", "IDLIST nosuch"},
    {"PSK (HEX), unquoted", kErrorInFront, kIkev1, 8700000, "IPSEC", kIpsecBase, "AUTH a PSK { HEX $S }",
     "0x7e1f9c3b", "(S1731)", "AUTH a PSK { HEX"},
    {"remote-ID key", kErrorBehind, kIkev2, 8700000, "IPSEC", kIpsecBase, "REMOTE_ID PSK { ASCII \"$S\" BOGUS }",
     kQuoted, "(S1465)", "BOGUS"},
    {"remote-ID key", kErrorInFront, kIkev2, 8700000, "IPSEC", kIpsecBase,
     "REMOTE_ID PSK { ID nosuch HEX \"$S\" }", kHex, "(S1462)", "ID nosuch"},
    {"LDAP password", kErrorBehind, kIkev1, 8700000, "IPSEC", kIpsecBase,
     "LDAP 10.0.0.9 { PASSWORD \"$S\" PORT 65536 }", kQuoted, "(S818)", "PORT 65536"},
    {"LDAP password", kErrorInFront, kIkev1, 8700000, "IPSEC", kIpsecBase,
     "LDAP 10.0.0.9 { PORT 65536 PASSWORD \"$S\" }", kQuoted, "(S818)", "PORT 65536"},
    {"LDAP password, unquoted", kErrorInFront, kIkev1, 8700000, "IPSEC", kIpsecBase,
     "LDAP 10.0.0.9 { PORT 389 PASSWORD $S }", kWord, "(S834)", "PORT 389"},
    {"XAUTH client password", kErrorBehind, kIkev1, 8700000, "IPSEC", kIpsecBase,
     "CONN t1 LOCAL_NET 192.168.0.0/24 XAUTHCLIENT { USERNAME \"joe\" PASSWORD \"$S\" } MTU x", kQuoted, "(S5879)",
     "MTU x"},
    {"XAUTH client password", kWarning, kIkev1, 8700000, "IPSEC", kIpsecBase,
     "$CONN XAUTHCLIENT { USERNAME \"joe\" PASSWORD \"$S\" OTHER x }", kQuoted, "(S5572)", "OTHER"},
    {"XAUTH client password", kErrorInFront, kIkev1, 8700000, "IPSEC", kIpsecBase,
     "CONN t1 LOCAL_NET nosuch XAUTHCLIENT { USERNAME \"joe\" PASSWORD \"$S\" }", kQuoted, "(S", "LOCAL_NET"},

    // USERDB passwords.
    {"user password", kErrorBehind, kIkev1, 8700000, "USERDB", "NAME db\r\n",
     "USERNAME \"joe\" PASSWORD \"$S\" IPPOOL { POOL nosuch }", kQuoted, "(S", "IPPOOL { POOL nosuch }"},
    {"user password", kWarning, kIkev1, 8700000, "USERDB", "NAME db\r\nUSERNAME \"joe\" PASSWORD \"x1x1\"\r\n",
     "USERNAME \"joe\" PASSWORD \"$S\" GROUPS g", kQuoted, "(S303)", "GROUPS g"},
    {"user password", kErrorInFront, kIkev1, 8700000, "USERDB", "NAME db\r\n",
     "USERNAME \"joe\" IPPOOL { POOL nosuch } PASSWORD \"$S\"", kQuoted, "(S", "IPPOOL { POOL nosuch }"},
    {"user password, unquoted", kErrorInFront, kIkev1, 8700000, "USERDB", "NAME db\r\n",
     "USERNAME \"joe\" PASSWORD $S GROUPS g", kWord, "(S313)", "PASSWORD ********** GROUPS g"},
    {"user password, disabled line", kErrorInFront, kIkev1, 8700000, "USERDB", "NAME db\r\n",
     "REM USERNAME \"joe\" PASSWORD $S GROUPS g", kWord, "(S313)", "REM USERNAME \"***\" PASSWORD ********** GROUPS g"},

    // RADIUS shared secrets.
    {"RADIUS shared secret", kErrorBehind, kIkev1, 8700000, "USERAUTHSERVERS", "",
     "NAME r1 RADIUS { SHAREDSECRET \"$S\" IP 10.0.0.1 PORT 65536 }", kQuoted, "(S", "PORT 65536"},
    {"RADIUS shared secret", kErrorInFront, kIkev1, 8700000, "USERAUTHSERVERS", "",
     "NAME r1 RADIUS { PORT 65536 SHAREDSECRET \"$S\" IP 10.0.0.1 }", kQuoted, "(S", "PORT 65536"},
    {"RADIUS shared secret, unquoted", kErrorInFront, kIkev1, 8700000, "USERAUTHSERVERS", "",
     "NAME r1 RADIUS { IP 10.0.0.1 SHAREDSECRET $S }", kWord, "(S", "IP 10.0.0.1"},
    {"accounting shared secret", kErrorBehind, kIkev1, 8700000, "ACCOUNTINGSERVERS", "",
     "NAME a1 RADIUS { SHAREDSECRET \"$S\" IP 10.0.0.1 PORT 65536 }", kQuoted, "(S", "PORT 65536"},
    {"accounting shared secret", kErrorInFront, kIkev1, 8700000, "ACCOUNTINGSERVERS", "",
     "NAME a1 RADIUS { PORT 65536 SHAREDSECRET \"$S\" IP 10.0.0.1 }", kQuoted, "(S", "PORT 65536"},

    // SNMP communities of log receivers and of remote access.
    {"SNMP2C community", kErrorBehind, kIkev1, 8700000, "LOGHOSTS", "",
     "NAME s1 SNMP2C 10.0.0.6 { COMMUNITY \"$S\" PORT 99999 }", kQuoted, "(S1976)", "PORT 99999"},
    {"SNMP2C community", kWarning, kIkev1, 8700000, "LOGHOSTS", "",
     "NAME s1 SNMP2C 10.0.0.6 { COMMUNITY \"$S\" ALARMTRIGGER crit }", kQuoted, "(S2000)", "ALARMTRIGGER crit"},
    {"SNMP2C community", kErrorInFront, kIkev1, 8700000, "LOGHOSTS", "",
     "NAME s1 SNMP2C 10.0.0.6 { PORT 99999 COMMUNITY \"$S\" }", kQuoted, "(S1976)", "PORT 99999"},
    {"SNMP2C community, unquoted", kErrorInFront, kIkev1, 8700000, "LOGHOSTS", "",
     "NAME s1 SNMP2C 10.0.0.6 { PORT 99 COMMUNITY $S }", kWord, "(S1980)", "PORT 99"},
    {"SNMP2C community, keyword=value", kErrorInFront, kIkev1, 8700000, "LOGHOSTS", "",
     "NAME s1 SNMP2C 10.0.0.6 { PORT 99 COMMUNITY=$S }", kWord, "(S2014)", "PORT 99 COMMUNITY=**********"},
    {"remote SNMP community", kWarning, kIkev1, 8700000, "REMOTES", "",
     "SNMP XLOG { FOO } lan 192.168.0.0/24 rcomm \"$S\"", kQuoted, "(S525)", "SNMP XLOG { FOO }"},
    {"remote SNMP community", kErrorInFront, kIkev1, 8700000, "REMOTES", "",
     "SNMP nosuch 192.168.0.0/24 rcomm \"$S\"", kQuoted, "(S1866)", "SNMP nosuch 192.168.0.0/24 rcomm"},
    {"remote SNMP community, unquoted", kErrorInFront, kIkev1, 8700000, "REMOTES", "",
     "SNMP lan 192.168.0.0/24 rcomm $S", kWord, "(S789)", "SNMP lan 192.168.0.0/24 rcomm **********"},

    // OSPF authentication keys: of the process, an interface and a virtual link.
    {"OSPF process key", kErrorBehind, kIkev1, 8700000, "OSPFROUTER", "",
     "AUTH TYPE null KEY $S TYPE null", kWord, "(S1967)", "TYPE null"},
    {"OSPF process key", kWarning, kIkev1, 8700000, "OSPFROUTER", "",
     "AUTH TYPE authentication-key KEY $S BOGUS", kWord, "(S2004)", "BOGUS"},
    {"OSPF process key", kErrorInFront, kIkev1, 8700000, "OSPFROUTER", "",
     "AUTH TYPE bogus KEY $S", kWord, "(S1977)", "TYPE bogus"},
    {"OSPF interface key", kErrorBehind, kIkev1, 8700000, "OSPFROUTER", "AREA bb ID 0.0.0.0\r\n",
     "IFACE lan AREA bb AUTH { TYPE null KEY $S METHOD md5 }", kWord, "(S1989)", "METHOD md5"},
    {"OSPF interface key", kWarning, kIkev1, 8700000, "OSPFROUTER", "AREA bb ID 0.0.0.0\r\n",
     "IFACE lan AREA bb AUTH { TYPE null KEY $S WHAT }", kWord, "(S2004)", "WHAT"},
    {"OSPF interface key", kErrorInFront, kIkev1, 8700000, "OSPFROUTER", "AREA bb ID 0.0.0.0\r\n",
     "IFACE lan AREA bb AUTH { TYPE md5 KEY $S }", kWord, "(S1977)", "TYPE md5"},
    {"OSPF interface key, keyword=value", kWarning, kIkev1, 8700000, "OSPFROUTER", "AREA bb ID 0.0.0.0\r\n",
     "IFACE lan AREA bb AUTH { TYPE null KEY=$S }", kWord, "(S2004)", "KEY=**********"},
    {"OSPF virtual-link key", kWarning, kIkev1, 8700000, "OSPFROUTER",
     "AREA bb ID 0.0.0.0\r\nAREA a ID 1.0.0.0\r\nIFACE lan AREA a\r\n",
     "VLINK v TRANSITAREA a NEIGHBORID 1.2.3.4 AUTH { TYPE null KEY $S HUH }", kWord, "(S2004)", "HUH"},
    {"OSPF AS key", kErrorInFront, kIkev1, 8700000, "OSPFAS", "", "AUTH TYPE bogus KEY $S", kWord, "(S1977)",
     "TYPE bogus"},

    // HTTP monitor URLs of routes and the HTTP poster's URLs.
    {"route monitor URL password", kErrorBehind, kIkev1, 8700000, "ROUTES", "",
     "lan 192.168.0.0/16 0.0.0.0 MONITOR { HOST { PROTO HTTP URL http://joe:$S@srv/ } } FAST",
     kUrlPassword, "(S", "FAST"},
    {"route monitor URL password", kWarning, kIkev1, 8700000, "ROUTES", "",
     "lan 192.168.0.0/16 0.0.0.0 MONITOR { HOST { PROTO HTTP URL http://joe:$S@srv/ } BOGUS }", kUrlPassword,
     "(S2781)", "http://**************@srv/"},
    {"route monitor URL password", kErrorInFront, kIkev1, 8700000, "ROUTES", "",
     "nosuch 192.168.0.0/16 0.0.0.0 MONITOR { HOST { PROTO HTTP URL http://joe:$S@srv/ } }", kUrlPassword,
     "(S2430)", "nosuch 192.168.0.0/16"},
    {"route monitor URL password", kErrorBehind, kIkev1, 8700000, "ROUTES", "",
     "lan 192.168.0.0/16 0.0.0.0 MONITOR { HOST { PROTO HTTP URL http://joe:$S@srv:99999/ } }", kUrlPassword,
     "(S2722)", "http://**************@srv:99999/"},
    {"HTTP poster URL password", kErrorBehind, kIkev1, 8700000, "SETTINGS", "",
     "HTTPPoster_URL1 \"http://joe:$S@dyn.example/update$LONG\"", kUrlPassword, "(S1762)", "HTTPPoster_URL1 \"*"},
    {"HTTP poster URL password, unquoted", kErrorInFront, kIkev1, 8700000, "SETTINGS", "",
     "HTTPPoster_URL1 http://joe:$S@dyn.example/update", kUrlPassword, "(S1762)",
     "HTTPPoster_URL1 http://**************@dyn.example/update"},

    // A line of a section whose header went missing is read as a section header.
    {"OSPF key outside its section", kErrorInFront, kIkev1, 8700000, "", "", "AUTH TYPE null KEY $S", kWord,
     "(S1641)", "AUTH TYPE null KEY **********"},
    {"user password outside its section", kErrorInFront, kIkev1, 8700000, "", "",
     "USERNAME \"joe\" PASSWORD $S", kWord, "(S1641)", "USERNAME \"***\" PASSWORD **********"},
};

std::string Replace(std::string text, const std::string& what, const std::string& with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

std::string TextOf(const Case& c)
{
    std::string line = Replace(c.line, "$CONN", kConn);
    line = Replace(line, "$LONG", std::string(1100, 'x'));
    line = Replace(line, "$S", c.secret);
    std::string text = kIfaces;
    if (std::string(c.section) == "IFACES")
        return text + c.before + line + "\r\nEND\r\n";
    if (*c.section == '\0')
        return text + "END\r\n" + line + "\r\n";
    return text + "END\r\n" + c.section + "\r\n" + c.before + line + "\r\nEND\r\n";
}

// The first three characters of the secret that show in the text, or empty.
std::string Leak(const std::string& text, const std::string& secret)
{
    for (size_t i = 0; i + 3 <= secret.size(); ++i) {
        std::string piece = secret.substr(i, 3);
        if (piece.find(' ') != std::string::npos)
            continue;
        if (text.find(piece) != std::string::npos)
            return piece;
    }
    return "";
}

TEST(PlantedSecrets, NoPartOfASecretReachesAReport)
{
    for (const Case& c : kCases) {
        const char* kinds[] = {"error behind", "warning", "error in front"};
        SCOPED_TRACE(std::string(c.field) + ", " + kinds[c.kind]);
        const std::string text = TextOf(c);
        SCOPED_TRACE(text);
        cfgmodeltest::MessageLog messages;
        auto doc = fltest::NewDocument({.capabilities = c.capabilities, .firmware = c.firmware});
        const int loaded = doc->DocLoad(text.c_str(), text.size());
        const std::string report = doc->DocMessageText().Str();
        EXPECT_NE(report.find(c.kind == kWarning ? "Cfg Warning " : "CFG ERROR "), std::string::npos) << report;
        EXPECT_NE(report.find(c.site), std::string::npos) << report;
        EXPECT_NE(report.find(c.shown), std::string::npos) << report;
        EXPECT_EQ(Leak(report, c.secret), "") << report;
        if (c.kind != kWarning) {
            EXPECT_EQ(loaded, 0);
            continue;
        }
        // A warning loads: what the converter and the writers report must not show it either.
        std::string reports;
        CString xml;
        CString cfg;
        doc->Write(xml, 0x102, 4, kDate, nullptr);
        reports += doc->GetParserOutput().Str();
        int recheck = 0;
        doc->Write(cfg, 0, 4, kDate, &recheck);
        reports += doc->GetParserOutput().Str();
        reports += cfgmodeltest::EntryErrorTexts(*doc);
        reports += cfgmodeltest::XmlComments(xml.Str());
        reports += messages.all;
        EXPECT_EQ(Leak(reports, c.secret), "") << reports;
    }
}

// A receiver's SNMP2c community is kept in the positions its formats give it: the 8.x line and
// the Community attribute. The receiver's repeat count is beyond the 9.x integers, so the write
// names the receiver in a WARNING; neither that nor its check shows the community.
TEST(PlantedSecrets, ACommunityStaysInItsOwnTwoPlaces)
{
    const std::string community = kQuoted;
    const std::string text = std::string(kIfaces) + "END\r\nLOGHOSTS\r\nNAME trap SNMP2C 10.0.0.6 { COMMUNITY \"" +
                             community + "\" REPEAT 4000000000 }\r\nEND\r\n";
    cfgmodeltest::MessageLog messages;
    auto doc = fltest::NewDocument({.capabilities = kIkev1});
    ASSERT_EQ(1, doc->DocLoad(text.c_str(), text.size())) << doc->DocMessageText().Str();
    CString xml, cfg;
    ASSERT_EQ(1, doc->Write(xml, 0x102, 4, kDate, nullptr));
    const std::string comments = cfgmodeltest::XmlComments(xml.Str());
    EXPECT_NE(std::string::npos, comments.find("trap: RepeatCount 4000000000 is above the 9.x maximum")) << comments;
    std::string reports = comments + messages.all + doc->GetParserOutput().Str();
    int recheck = 0;
    ASSERT_EQ(1, doc->Write(cfg, 0, 4, kDate, &recheck));
    reports += doc->GetParserOutput().Str() + cfgmodeltest::EntryErrorTexts(*doc);
    EXPECT_EQ(Leak(reports, community), "") << reports;
    // The XML escape writes '#' as the gateway's entity.
    const std::string escaped = Replace(community, "#", "&num;");
    const std::string attribute = "Community=\"" + escaped + "\"";
    const size_t inXml = xml.Str().find(attribute);
    EXPECT_NE(std::string::npos, inXml) << xml.Str();
    EXPECT_EQ(xml.Str().find(escaped), inXml + 11);
    EXPECT_EQ(std::string::npos, xml.Str().find(escaped, inXml + attribute.size()));
    const std::string line = "COMMUNITY \"" + community + "\" PORT 162 REPEAT 4000000000 ";
    EXPECT_NE(std::string::npos, cfg.Str().find(line)) << cfg.Str();
    EXPECT_EQ(cfg.Str().find(community), cfg.Str().find(line) + 11);
    EXPECT_EQ(std::string::npos, cfg.Str().find(community, cfg.Str().find(line) + line.size()));
}

// Keys and passwords that load stand in the outputs only where their formats put them: the
// PSK element's PSKAscii or PSKHex, the LDAP server's Password, the OSPF keys of a process, an
// interface and a virtual link (AuthMD5Key, AuthPassphrase), a RADIUS server's SharedSecret, a
// local user's Password and their 8.x lines; never in a
// comment, a conversion message, an entry's error text or the parser's report. The process's
// MD5 key ID is above what 9.x holds, so its write files an ERROR naming the process.
TEST(PlantedSecrets, LoadedKeysStandOnlyInTheirPositions)
{
    const struct {
        uint32_t capabilities;
        std::string lines;
        std::vector<std::pair<std::string, std::string>> secrets;  // secret, its 8.x and XML places
        const char* section = "IPSEC";
        const char* message = "";  // a message the write files
        size_t textCopies = 1;  // of the first secret: a tunnel's own AUTH line repeats its key
    } cases[] = {
        {kIkev1,
         "AUTH a PSK { ASCII \"Pk7 ascii-1\" }\r\nAUTH b PSK { HEX \"0x7e1f9c3b5a\" }\r\n"
         "LDAP 10.0.0.9 { USERNAME \"svc\" PASSWORD \"Lw9 pass!\" }\r\n",
         {{"Pk7 ascii-1", "ASCII \"Pk7 ascii-1\" }|PSKAscii=\"Pk7 ascii-1\""},
          {"7e1f9c3b5a", "HEX \"0x7e1f9c3b5a\" }|PSKHex=\"7e1f9c3b5a\""},
          {"Lw9 pass!", "PASSWORD \"Lw9 pass!\" }|Password=\"Lw9 pass!\""}}},
        {kIkev2,
         "ID peer IP \"192.0.2.20\" REMOTE_ID\r\nREMOTE_ID PSK { ID peer ASCII \"Rk3 Qzv!x\" }\r\n"
         "REMOTE_ID PSK { ID peer HEX \"0x5d4c3b2a19\" }\r\n",
         {{"Rk3 Qzv!x", "ASCII \"Rk3 Qzv!x\" }|PSKAscii=\"Rk3 Qzv!x\""},
          {"5d4c3b2a19", "HEX \"0x5d4c3b2a19\" }|PSKHex=\"5d4c3b2a19\""}}},
        {kIkev1,
         "NAME p1\r\nAUTH TYPE message-digest-key ID 300 METHOD MD5 KEY Qm5Zx7Lp\r\nAREA bb ID 0.0.0.0\r\n"
         "AREA a1 ID 0.0.0.1\r\nIFACE lan AREA bb AUTH { TYPE authentication-key KEY Wp4Rt8Nk }\r\n"
         "IFACE wan AREA a1\r\nVLINK v1 TRANSITAREA a1 NEIGHBORID 10.1.1.9 AUTH { TYPE message-digest-key ID 4 METHOD MD5 KEY Vx2Jq6Hd }\r\n",
         {{"Qm5Zx7Lp", "ID 300 METHOD MD5 KEY Qm5Zx7Lp \r\n|AuthMD5Key=\"Qm5Zx7Lp\""},
          {"Wp4Rt8Nk", "KEY Wp4Rt8Nk } |AuthPassphrase=\"Wp4Rt8Nk\""},
          {"Vx2Jq6Hd", "KEY Vx2Jq6Hd } |AuthMD5ID=\"4\" AuthMD5Key=\"Vx2Jq6Hd\""}},
         "OSPFROUTER",
         "p1: AuthMD5ID 300"},
        // RADIUS shared secrets and user passwords, blanks at their ends kept.
        {kIkev1, "NAME r1 RADIUS { IP 10.0.0.1 SHAREDSECRET \" Rs7 s3c!x\" }\r\n",
         {{" Rs7 s3c!x", "SHAREDSECRET \" Rs7 s3c!x\" |SharedSecret=\" Rs7 s3c!x\""}}, "USERAUTHSERVERS"},
        {kIkev1, "NAME a1 RADIUS { IP 10.0.0.2 SHAREDSECRET \"As7 acc!x \" }\r\n",
         {{"As7 acc!x ", "SHAREDSECRET \"As7 acc!x \" |SharedSecret=\"As7 acc!x \""}}, "ACCOUNTINGSERVERS"},
        {kIkev1, "NAME db\r\nUSERNAME \"u\" PASSWORD \"Uz7 pw!x\" GROUPS \"g\"\r\n",
         {{"Uz7 pw!x", "PASSWORD \"Uz7 pw!x\" |Password=\"Uz7 pw!x\""}}, "USERDB"},
        // A tunnel with a local identity writes its own AUTH line with the key (masked in the
        // XML's comment); the XAUTH client's password stands in its CONN line and element.
        {kIkev1,
         std::string(kIpsecBase) + "AUTH k PSK { ASCII \"Tk5 tun-kx9\" LOCAL_ID me }\r\n"
             "CONN t2 LOCAL_NET 192.168.0.0/24 REMOTE_NET 10.3.0.0/24 IKEPROPLIST ikel IPSECPROPLIST ipl AUTH k\r\n" +
             kConn + " XAUTHCLIENT { USERNAME \"joe\" PASSWORD \"Xp4 xauth!\" }\r\n",
         {{"Tk5 tun-kx9", "ASCII \"Tk5 tun-kx9\" LOCAL_ID|PSKAscii=\"Tk5 tun-kx9\""},
          {"Xp4 xauth!", "PASSWORD \"Xp4 xauth!\"  }|XAuthPassword=\"Xp4 xauth!\""}},
         "IPSEC",
         "",
         2},
        // Remote-management communities; the second management entry is named in a WARNING.
        {kIkev1,
         "SNMP lan 192.168.0.0/24 RCOMM \"Cm4 Zt!x\"\r\nCONSOLE lan 192.168.0.0/24\r\nPING wan 10.0.0.0/24\r\n"
         "SNMP wan 10.0.0.0/24 RCOMM \"Dn8\\\"Yq\"\r\n",
         {{"Cm4 Zt!x", "RCOMM \"Cm4 Zt!x\" |SNMPGetCommunity=\"Cm4 Zt!x\""},
          {"Dn8\\\"Yq", "RCOMM \"Dn8\\\"Yq\" |"}},
         "REMOTES",
         "remote entry Uptimepoll wan 10.0.0.0/24: only one management entry is written"},
    };
    auto count = [](const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        cfgmodeltest::MessageLog messages;
        auto doc = fltest::NewDocument({.capabilities = c.capabilities});
        const std::string text = std::string(kIfaces) + "END\r\n" + c.section + "\r\n" + c.lines + "END\r\n";
        ASSERT_EQ(1, doc->DocLoad(text.c_str(), text.size())) << doc->DocMessageText().Str();
        CString xml;
        CString cfg;
        doc->Write(xml, 0x102, 4, kDate, nullptr);
        doc->Write(cfg, 0, 4, kDate, nullptr);
        const std::string reports = doc->DocMessageText().Str() + doc->GetParserOutput().Str() +
                                    cfgmodeltest::EntryErrorTexts(*doc) + cfgmodeltest::XmlComments(xml.Str()) +
                                    messages.all;
        EXPECT_NE(std::string::npos, reports.find(c.message)) << reports;
        for (size_t i = 0; i < c.secrets.size(); ++i) {
            SCOPED_TRACE("secret " + std::to_string(i));
            const auto& [secret, places] = c.secrets[i];
            const std::string inText = places.substr(0, places.find('|'));
            const std::string inXml = places.substr(places.find('|') + 1);
            EXPECT_EQ(1u, count(cfg.Str(), inText));
            EXPECT_EQ(i == 0 ? c.textCopies : 1u, count(cfg.Str(), secret));
            // An XML place left empty: the secret is written escaped (checked by its own case).
            if (!inXml.empty()) {
                EXPECT_EQ(1u, count(xml.Str(), inXml));
                EXPECT_EQ(1u, count(xml.Str(), secret));
            }
            EXPECT_EQ(Leak(reports, secret), "");
        }
    }
}

// A tunnel's own AUTH line stands in the XML as a comment with its key masked wherever the key
// stands: the AUTH name is made from the key's name, which may hold the key, also inside a
// longer word.
TEST(PlantedSecrets, TheAuthCommentMasksAKeyInItsName)
{
    const struct {
        const char* name;     // of the AUTH entry
        const char* comment;  // the start of its comment
    } cases[] = {
        {"Kq7site", "AUTH *******_0 PSK { ASCII \"*******\""},
        {"xKq7site2", "AUTH x*******2_0 PSK { ASCII \"*******\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = fltest::NewDocument({.capabilities = kIkev1});
        const std::string text = std::string(kIfaces) + "END\r\nIPSEC\r\n" + kIpsecBase + "AUTH " + c.name +
                                 " PSK { ASCII \"Kq7site\" LOCAL_ID me }\r\n"
                                 "CONN t2 LOCAL_NET 192.168.0.0/24 REMOTE_NET 10.3.0.0/24 IKEPROPLIST ikel "
                                 "IPSECPROPLIST ipl AUTH " + c.name + "\r\nEND\r\n";
        ASSERT_EQ(1, doc->DocLoad(text.c_str(), text.size())) << doc->DocMessageText().Str();
        CString xml;
        doc->Write(xml, 0x102, 4, kDate, nullptr);
        const std::string comments = cfgmodeltest::XmlComments(xml.Str());
        EXPECT_NE(std::string::npos, comments.find(c.comment)) << comments;
        EXPECT_EQ(std::string::npos, comments.find("Kq7site")) << comments;
    }
}

// The remote-management key of the gateway's entry is written once, in its PSK element, which
// the one management-protocol element names; never in the 8.x text or a report.
TEST(PlantedSecrets, TheRemoteManagementKeyStandsOnlyInItsPSK)
{
    const std::string key = "9f3c1a7e5b2d8046c1e9a3f75b2d8e60";
    cfgmodeltest::MessageLog messages;
    auto doc = fltest::NewDocument({.capabilities = kIkev1});
    doc->DocSetKeysText(key.c_str());
    const std::string text = std::string(kIfaces) + "END\r\nREMOTES\r\nCONFIG lan 192.168.0.0/24\r\n"
                             "CONSOLE wan 10.0.0.0/24\r\nEND\r\n";
    ASSERT_EQ(1, doc->DocLoad(text.c_str(), text.size())) << doc->DocMessageText().Str();
    CString xml;
    CString cfg;
    int recheck = 0;
    ASSERT_EQ(1, doc->Write(xml, 0x102, 4, kDate, nullptr));
    ASSERT_EQ(1, doc->Write(cfg, 0, 4, kDate, &recheck));
    const std::string reports = doc->DocMessageText().Str() + doc->GetParserOutput().Str() +
                                cfgmodeltest::EntryErrorTexts(*doc) + cfgmodeltest::XmlComments(xml.Str()) +
                                messages.all;
    EXPECT_EQ(Leak(reports, key), "") << reports;
    EXPECT_EQ(std::string::npos, cfg.Str().find(key));
    const std::string x = xml.Str();
    const size_t psk = x.find("<PSK Name=\"RemoteTolvexKey\" Type=\"HEX\" PSKHex=\"" + key + "\"");
    EXPECT_NE(std::string::npos, psk) << x;
    EXPECT_EQ(x.find(key), x.rfind(key));
    EXPECT_NE(std::string::npos, x.find("<RemoteMgmtTolvex Name=\"RemoteMgmtTolvex\" Mode=\"Configure\" "
                                        "Key=\"RemoteTolvexKey\" Interface=\"lan\""))
        << x;
}

// The private key file of a certificate is read only for its PrivateKey attribute: its base64
// stands there once, its own text nowhere, and neither in the 8.x text (which names the file)
// nor in a report, beside a certificate whose key file is missing and one whose certificate
// file is missing (their ERRORs name the files).
TEST(PlantedSecrets, APrivateKeyFileStandsOnlyInPrivateKey)
{
    fltest::TempDir folder;
    ASSERT_EQ(0, mkdir(folder.file("Certificates").c_str(), 0700));
    const std::string certificates = fltest::SourceDir() + "/tests/cfgmodel/fixtures/certificates/Certificates/";
    fltest::WriteFile(folder.file("Certificates/gw.cer"), fltest::ReadFile(certificates + "gw.cer"));
    const std::string keyLine = "Qz7Kv9wJxPlantedKeyMaterial0123456789abcdef";
    const std::string key = "-----BEGIN PRIVATE KEY-----\n" + keyLine + "\n-----END PRIVATE KEY-----\n";
    fltest::WriteFile(folder.file("Certificates/planted.key"), key);
    const std::string text = std::string(kIfaces) + "END\r\nCERTIFICATES\r\n"
                             "CERT own { CERTFILE gw.cer PRIVKEYFILE planted.key }\r\n"
                             "CERT nokey { CERTFILE gw.cer PRIVKEYFILE missing.key }\r\n"
                             "CERT nocert { CERTFILE missing.cer PRIVKEYFILE planted.key }\r\nEND\r\n";
    cfgmodeltest::MessageLog messages;
    auto doc = fltest::NewDocument({.capabilities = kIkev1, .folder = folder.path().c_str()});
    ASSERT_EQ(1, doc->DocLoad(text.c_str(), text.size())) << doc->DocMessageText().Str();
    CString xml, cfg;
    ASSERT_EQ(1, doc->Write(xml, 0x102, 4, kDate, nullptr));
    ASSERT_EQ(1, doc->Write(cfg, 0, 4, kDate, nullptr));
    FlushCfgMessages();
    const std::string reports = doc->DocMessageText().Str() + doc->GetParserOutput().Str() +
                                cfgmodeltest::EntryErrorTexts(*doc) + cfgmodeltest::XmlComments(xml.Str()) +
                                messages.all;
    EXPECT_NE(std::string::npos, reports.find("missing.key")) << reports;
    EXPECT_NE(std::string::npos, reports.find("missing.cer")) << reports;
    const fltest::CommandResult encoded = fltest::RunPython(
        "import base64, sys; print(base64.b64encode(sys.stdin.buffer.read()).decode())", {}, key);
    ASSERT_EQ(0, encoded.exitCode) << encoded.err;
    const std::string base64 = encoded.out.substr(0, encoded.out.find('\n'));
    const std::string x = xml.Str();
    const std::string attribute = "PrivateKey=\"" + base64 + "\"";
    // The certificate without its certificate file keeps its key.
    EXPECT_EQ(2u, [&] {
        size_t n = 0;
        for (size_t at = x.find(base64); at != std::string::npos; at = x.find(base64, at + 1)) {
            EXPECT_EQ(at, x.rfind(attribute, at) + 12) << "outside PrivateKey";
            ++n;
        }
        return n;
    }());
    for (const std::string& output : {reports, cfg.Str(), x}) {
        EXPECT_EQ(std::string::npos, output.find(keyLine.substr(0, 12))) << output;
    }
    EXPECT_EQ(std::string::npos, reports.find(base64.substr(0, 24))) << reports;
    EXPECT_EQ(std::string::npos, cfg.Str().find(base64.substr(0, 24)));
}

}  // namespace
