// The PPP attach methods of IFACES: PPPoE, PPTP and L2TP clients and servers, demand
// dialling, MPPE lists, the servers' listen addresses and their interface references.
#include <gtest/gtest.h>

#include <string>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/sections/CfgIfaceStore.h"
#include "cfgparser/sections/CfgIfaceTable.h"
#include "cfgparser/sections/CfgNetObjects.h"

namespace {

using cfgtest::Parse;

// Each test parses a small IFACES section and reads the resulting records back through the
// accessors. Results stay in global stores until Cfg_Cleanup, so a test that parses several texts
// cleans up between them, and TearDown covers the last one.
class CfgPppTest : public ::testing::Test {
protected:
    void TearDown() override { Cfg_Cleanup(); }

    // Puts the given lines behind a plain interface named wan, which the tests use for PHYSIFACE
    // and SRCIF. Each line passed in must end with its own line break, or the closing END would be
    // glued to it. Index 0 is already taken when wan is stored, so wan is record 1 and the first
    // line given here is record 2.
    static cfgtest::Parsed Ifaces(const std::string& lines) {
        return Parse("IFACES\r\nwan BUILTIN { } 10.0.0.2 10.0.0.255\r\n" + lines + "END\r\n");
    }
    // The record of the last interface line.
    static CfgIfaceRec Last() {
        // The expectation is not fatal, so a failed lookup marks the test as failed and the caller
        // still gets a record, which was zeroed beforehand.
        CfgOrigin o;
        CfgIfaceRec r{};
        EXPECT_EQ(Cfg_GetIface(&o, &r, Cfg_GetIfaceCount() - 1), 1);
        return r;
    }
    // Looks for the check site and the message separately, so both must occur in the output but
    // not necessarily in the same report. The parentheses keep a short number from matching the
    // start of a longer one: site 60 does not match "(S601)".
    static bool Reports(const cfgtest::Parsed& parsed, int site, const std::string& message) {
        return parsed.output.find("(S" + std::to_string(site) + ")") != std::string::npos &&
               parsed.output.find(message) != std::string::npos;
    }
};

TEST_F(CfgPppTest, PppoeAuthenticationAndItsUserName) {
    auto parsed = Ifaces("ext PPPOE { PHYSIFACE wan AUTHTYPE NOAUTH } 0.0.0.0 0.0.0.0\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    CfgIfaceRec r = Last();
    EXPECT_EQ(r.kind.type, 7);
    EXPECT_STREQ(r.kind.kindName, "pppoe");
    EXPECT_STREQ(r.kind.physIface, "wan");
    // authTypes is a bit mask. NOAUTH alone is 1, and it also lifts the need for a user name,
    // which this block does not give.
    EXPECT_EQ(r.kind.authTypes, 1u);
    Cfg_Cleanup();

    parsed = Ifaces("ext PPPOE { PHYSIFACE wan USERNAME \"joe\" PASSWORD \"pw\" SERVICENAME \"isp\" } "
                    "0.0.0.0 0.0.0.0\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    r = Last();
    // Without an AUTHTYPE all five method bits are set: 1 + 2 + 4 + 8 + 16 = 31. That default is
    // why a block with neither AUTHTYPE nor USERNAME is rejected in the table of bad blocks.
    EXPECT_EQ(r.kind.authTypes, 31u);
    EXPECT_STREQ(r.kind.userName, "joe");
    EXPECT_STREQ(r.kind.password, "pw");
    EXPECT_STREQ(r.kind.serviceName, "isp");
    EXPECT_EQ(r.kind.server, 0);
    Cfg_Cleanup();

    parsed = Ifaces("ext PPPOE { PHYSIFACE wan AUTHTYPE PAP AUTHTYPE MSCHAPV2 USERNAME \"u\" } 0.0.0.0 0.0.0.0\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // Repeated AUTHTYPE parameters add up instead of replacing each other: PAP and MSCHAPV2
    // together give 2 + 16 = 18.
    EXPECT_EQ(Last().kind.authTypes, 18u);
}

// The address behind the braces may name the object that IPNAME or AUTONAMES introduces inside
// them. The object therefore has to be created while the braced block is read; otherwise ip_ext
// and ip_vpn would be unknown names at that point. The DNS and NBNS names get such objects too,
// with a start address of 0 until a real address is known.
TEST_F(CfgPppTest, PlaceholderObjectsExistBeforeTheAddressIsRead) {
    auto parsed = Ifaces("ext PPPOE { PHYSIFACE wan AUTHTYPE NOAUTH IPNAME ip_ext } ip_ext 0.0.0.0\r\n"
                         "vpn PPTP { REMOTEGW 1.2.3.4 AUTHTYPE NOAUTH AUTONAMES yes DNSNAME1 d1 NBNSNAME2 n2 } "
                         "ip_vpn 0.0.0.0\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    for (const char* name : {"ip_ext", "ip_vpn", "d1", "n2"}) {
        const CfgNetObject* object = Cfg_FindNetObject(name);
        ASSERT_NE(object, nullptr) << name;
        EXPECT_EQ(object->value->a, 0u);
    }
    EXPECT_STREQ(Last().kind.ipName, "ip_vpn");
    EXPECT_STREQ(Last().kind.nbnsName2, "n2");
}

TEST_F(CfgPppTest, DnsNamesOfPppoeNeedVersion84) {
    {
        // The inner scope ends this preset before the one for 8400000 is made, so the two do not
        // overlap.
        cfgtest::TargetPreset preset(8300000, {});
        auto parsed = Ifaces("ext PPPOE { PHYSIFACE wan AUTHTYPE NOAUTH DNSNAME1 dns1 } 0.0.0.0 0.0.0.0\r\n");
        ASSERT_EQ(parsed.ok, 1) << parsed.output;
        EXPECT_NE(parsed.output.find("Unknown PPPOE parameter \"DNSNAME1\""), std::string::npos) << parsed.output;
        // Once DNSNAME1 is not recognised, its argument is read as the next parameter, so one
        // unsupported setting gives two reports. Neither fails the parse, and the field stays
        // empty.
        EXPECT_NE(parsed.output.find("Unknown PPPOE parameter \"dns1\""), std::string::npos) << parsed.output;
        EXPECT_STREQ(Last().kind.dnsName1, "");
        Cfg_Cleanup();
    }
    cfgtest::TargetPreset preset(8400000, {});
    auto parsed = Ifaces("ext PPPOE { PHYSIFACE wan AUTHTYPE NOAUTH DNSNAME1 dns1 } 0.0.0.0 0.0.0.0\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(parsed.output, "");
    EXPECT_STREQ(Last().kind.dnsName1, "dns1");
    EXPECT_NE(Cfg_FindNetObject("dns1"), nullptr);
}

TEST_F(CfgPppTest, PptpClientFields) {
    auto parsed = Ifaces("vpn PPTP { REMOTEGW DNS { vpnserver } AUTHTYPE NOAUTH SRCIP 10.0.0.2 NORECONF "
                         "ALWAYSUP yes MPPE { ALGORITHMS none,rc4-40 RC4-128 } } 0.0.0.0 0.0.0.0\r\n"
                         "l2 L2TP { REMOTEGW 1.2.3.4 USERNAME \"u\" AUTHTYPE MSCHAP MPPE { ALGORITHMS rc4-56 } } "
                         "0.0.0.0 0.0.0.0\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    CfgOrigin o;
    CfgIfaceRec vpn{};
    // Record 2 is the vpn line, as wan is record 1; Last() would return the L2TP line instead.
    ASSERT_EQ(Cfg_GetIface(&o, &vpn, 2), 1);
    EXPECT_STREQ(vpn.kind.kindName, "pptp");
    EXPECT_EQ(vpn.kind.server, 0);
    // REMOTEGW DNS { name } sets a flag and a field of its own and leaves remoteGw empty, so a
    // reader has to check remoteGwByName before choosing between the two. The l2 line below shows
    // the plain address form.
    EXPECT_EQ(vpn.kind.remoteGwByName, 1);
    EXPECT_STREQ(vpn.kind.remoteGwDns, "vpnserver");
    EXPECT_STREQ(vpn.kind.remoteGw, "");
    EXPECT_STREQ(vpn.kind.srcIp, "10.0.0.2");
    EXPECT_EQ(vpn.kind.noReconf, 1);
    // The algorithm list accepts both commas and blanks as separators and ignores case. none,
    // rc4-40 and rc4-128 give 1 + 2 + 8 = 11; the remaining bit, 4, is rc4-56, as the L2TP line
    // shows.
    EXPECT_EQ(vpn.kind.mppe, 1 | 2 | 8);
    CfgIfaceRec l2 = Last();
    EXPECT_STREQ(l2.kind.kindName, "l2tp");
    EXPECT_EQ(l2.kind.type, 10);
    EXPECT_STREQ(l2.kind.remoteGw, "1.2.3.4");
    EXPECT_EQ(l2.kind.mppe, 4);
}

TEST_F(CfgPppTest, DemandDialling) {
    auto parsed = Ifaces("ext PPPOE { PHYSIFACE wan AUTHTYPE NOAUTH DEMANDDIAL { IDLETIMEOUT 300 } } 0.0.0.0 0.0.0.0\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // ACTIVITYSENSING is optional: leaving it out is reported, SEND (1) is filled in and the parse
    // goes on. IDLETIMEOUT has no such default, and a block without it fails with site 596.
    EXPECT_TRUE(Reports(parsed, 601, "Missing ACTIVITYSENSING parameter for DEMANDDIAL on PPPoE interface, "
                                     "using \"SEND\" as default"))
        << parsed.output;
    CfgIfaceRec r = Last();
    EXPECT_EQ(r.kind.demandDial, 1);
    EXPECT_EQ(r.kind.activitySensing, 1);
    EXPECT_EQ(r.kind.idleTimeout, 300);
    Cfg_Cleanup();

    parsed = Ifaces("vpn Pptp { REMOTEGW 1.2.3.4 AUTHTYPE NOAUTH DEMANDDIAL { ACTIVITYSENSING BOTH IDLETIMEOUT 65535 } } "
                    "0.0.0.0 0.0.0.0\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // BOTH is 3, so it includes the SEND bit. 65535 is the largest timeout that fits the 16-bit
    // check; 65536 is rejected with site 586. The keyword written as "Pptp" shows that the attach
    // method is matched without regard to case.
    EXPECT_EQ(Last().kind.activitySensing, 3);
    EXPECT_EQ(Last().kind.idleTimeout, 65535);
    Cfg_Cleanup();

    parsed = Ifaces("vpn PPTP { REMOTEGW 1.2.3.4 AUTHTYPE NOAUTH DEMANDDIAL { ACTIVITYSENSING SOMETIMES IDLETIMEOUT 5 } } "
                    "0.0.0.0 0.0.0.0\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // An unknown word is treated like a missing one, with a report and the SEND default, but it
    // has its own check site, and the message names the interface type.
    EXPECT_TRUE(Reports(parsed, 579, "Unknown ACTIVITYSENSING argument \"SOMETIMES\" specified for PPTP, using "
                                     "\"SEND\" as default"))
        << parsed.output;
    EXPECT_EQ(Last().kind.activitySensing, 1);
}

TEST_F(CfgPppTest, ServerFieldsAndTheirResolvedInterfaces) {
    auto parsed = Ifaces("lan BUILTIN { } 192.168.1.1 192.168.1.255\r\n"
                         "ps PPTPSERVER { LOCALIP 10.0.0.1 SRCIF wan PBRTABLE main ALLOWEDROUTES 192.168.1.0/24 "
                         "PROXYARP lan,wan PPP { IPPOOL { POOL 10.5.0.1-10.5.0.50 DNS1 10.0.0.53 NBNS2 10.0.0.54 } "
                         "USEUSERAUTH yes MPPE { ALGORITHMS rc4-128 } } } 10.0.0.1 10.0.0.255\r\n"
                         "ls L2TPSERVER { LOCALIP 10.0.0.1 SRCIF lan PPP { IPPOOL { POOL 10.6.0.1-10.6.0.9 } } } "
                         "10.0.0.1 10.0.0.255\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    CfgOrigin o;
    CfgIfaceRec ps{};
    // With wan at 1 and lan at 2, the PPTP server is record 3 and the L2TP server is the last one.
    ASSERT_EQ(Cfg_GetIface(&o, &ps, 3), 1);
    EXPECT_STREQ(ps.kind.kindName, "pptpserver");
    EXPECT_EQ(ps.kind.server, 1);
    EXPECT_STREQ(ps.kind.serverLocalIp, "10.0.0.1");
    EXPECT_STREQ(ps.kind.ipPool, "10.5.0.1-10.5.0.50");
    EXPECT_STREQ(ps.kind.poolDns1, "10.0.0.53");
    EXPECT_STREQ(ps.kind.poolNbns2, "10.0.0.54");
    EXPECT_EQ(ps.kind.useUserAuth, 1);
    // A server's algorithms come from the MPPE block inside PPP and land in serverMppe, not in the
    // mppe field the client tests read. The bit values are the same, so rc4-128 is 8 here too.
    EXPECT_EQ(ps.kind.serverMppe, 8);
    ASSERT_NE(ps.kind.srcIface, nullptr);
    EXPECT_STREQ(ps.kind.srcIface, "wan");
    ASSERT_NE(ps.kind.proxyArp, nullptr);
    EXPECT_STREQ(ps.kind.proxyArp, "lan,wan");
    ASSERT_NE(ps.kind.allowedRoutes, nullptr);
    EXPECT_STREQ(ps.kind.allowedRoutes, "192.168.1.0/24");
    // PBRTABLE ends up in the record itself, not under kind with the other server settings.
    EXPECT_STREQ(ps.routingTable, "main");
    EXPECT_STREQ(Last().kind.kindName, "l2tpserver");
    // A proxy ARP list that was not given is a null pointer, not an empty string, so code that
    // reads it must test the pointer first. This is why the pointer fields above are asserted
    // before they are compared.
    EXPECT_EQ(Last().kind.proxyArp, nullptr);
}

// Each row is one interface line that must fail the parse, with the site and message expected for
// it. Some rows also pin the order of the checks: PAP with MPPE but without a user name reports
// the missing USERNAME (1736), and the complaint that MPPE needs MS-CHAP (1741) appears once a
// name is given. Others separate similar faults, such as a timeout of 0 (588) from one beyond 16
// bits (586).
TEST_F(CfgPppTest, BadBlocksFailWithTheirCheckSite) {
    const struct {
        const char* line;
        int site;
        const char* message;
    } cases[] = {
        {"ext PPPOE { PHYSIFACE wan } 0.0.0.0 0.0.0.0", 1436, "Missing USERNAME parameter for ext"},
        {"ext PPPOE { AUTHTYPE NOAUTH } 0.0.0.0 0.0.0.0", 1428, "Missing PHYSIFACE parameter for PPPoE interface"},
        {"ext PPPOE { PHYSIFACE wan AUTHTYPE SECRET } 0.0.0.0 0.0.0.0", 1397, "Unknown authentication method specified"},
        {"ext PPPOE { PHYSIFACE wan USERNAME joe } 0.0.0.0 0.0.0.0", 1353, "Expected quoted string value"},
        {"ext PPPOE 0.0.0.0 0.0.0.0", 1344, "Expected braced section"},
        {"vpn PPTP { AUTHTYPE NOAUTH } 0.0.0.0 0.0.0.0", 1731, "Missing REMOTEGW parameter for vpn"},
        {"vpn PPTP { REMOTEGW 1.2.3.4 AUTHTYPE PAP USERNAME \"u\" MPPE { ALGORITHMS rc4-128 } } 0.0.0.0 0.0.0.0", 1741,
         "MPPE is required, but neither MS-CHAPv1 nor MS-CHAPv2 authentication is configured."},
        {"vpn PPTP { REMOTEGW 1.2.3.4 AUTHTYPE PAP MPPE { ALGORITHMS rc4-128 } } 0.0.0.0 0.0.0.0", 1736,
         "Missing USERNAME parameter for vpn"},
        {"vpn PPTP { REMOTEGW DNS vpnserver AUTHTYPE NOAUTH } 0.0.0.0 0.0.0.0", 1596, "Expected braced section"},
        {"vpn PPTP { REMOTEGW DNS { } AUTHTYPE NOAUTH } 0.0.0.0 0.0.0.0", 1598, "Unexpected end of line"},
        {"vpn PPTP { REMOTEGW nowhere AUTHTYPE NOAUTH } 0.0.0.0 0.0.0.0", 1610, "Expected IP address"},
        {"vpn PPTP { REMOTEGW 1.2.3.4 AUTHTYPE NOAUTH MPPE { } } 0.0.0.0 0.0.0.0", 1670, "Unexpected end of line"},
        {"vpn PPTP { REMOTEGW 1.2.3.4 AUTHTYPE NOAUTH DNSNAME1 } 0.0.0.0 0.0.0.0", 1638, "Unexpected end of line"},
        {"ext PPPOE { PHYSIFACE wan AUTHTYPE NOAUTH DEMANDDIAL { ACTIVITYSENSING BOTH } } 0.0.0.0 0.0.0.0", 596,
         "Missing IDLETIMEOUT parameter for DEMANDDIAL on PPPoE interface"},
        {"ext PPPOE { PHYSIFACE wan AUTHTYPE NOAUTH DEMANDDIAL { IDLETIMEOUT 0 } } 0.0.0.0 0.0.0.0", 588,
         "IDLETIMEOUT must be set to a value over 0"},
        {"ext PPPOE { PHYSIFACE wan AUTHTYPE NOAUTH DEMANDDIAL { IDLETIMEOUT 65536 } } 0.0.0.0 0.0.0.0", 586,
         "Expected numerical 16-bit value"},
        {"ext PPPOE { PHYSIFACE wan AUTHTYPE NOAUTH DEMANDDIAL } 0.0.0.0 0.0.0.0", 558, "Expected braced section"},
        {"ps PPTPSERVER { LOCALIP 0.0.0.0 SRCIF wan PPP { IPPOOL { POOL 10.5.0.1 } } } 0.0.0.0 0.0.0.0", 1823,
         "No IP to listen on for ps"},
        {"ps PPTPSERVER { SRCIF wan PPP { IPPOOL { POOL 10.5.0.1 } } } 0.0.0.0 0.0.0.0", 1900,
         "Missing LOCALIP parameter for ps"},
        {"ps PPTPSERVER { LOCALIP 10.0.0.1 PPP { IPPOOL { POOL 10.5.0.1 } } } 0.0.0.0 0.0.0.0", 1903,
         "Missing SRCIF parameter for ps"},
        {"ps PPTPSERVER { LOCALIP 10.0.0.1 SRCIF wan } 0.0.0.0 0.0.0.0", 1906, "Missing PPP parameter for ps"},
        {"ps PPTPSERVER { LOCALIP 10.0.0.1 SRCIF wan PPP { } } 0.0.0.0 0.0.0.0", 774,
         "Missing IPPOOL parameter in PPP config"},
        {"ps PPTPSERVER { LOCALIP 10.0.0.1 SRCIF wan PPP { IPPOOL { DNS1 10.0.0.53 } } } 0.0.0.0 0.0.0.0", 700,
         "Missing POOL parameter in IPPOOL config"},
        {"ps PPTPSERVER { LOCALIP 10.0.0.1 SRCIF wan PPP { IPPOOL { POOL 10.5.0.1, 10.6.0.1 } } } 0.0.0.0 0.0.0.0", 662,
         "The IP pool must be specified as a simple IP range"},
        {"ps PPTPSERVER { LOCALIP 10.0.0.1 SRCIF wan PPP { IPPOOL { POOL 10.5.0.1 } MPPE { } } } 0.0.0.0 0.0.0.0", 712,
         "Unexpected end of line"},
        {"ps PPTPSERVER { LOCALIP 10.0.0.1 SRCIF wan PPP { IPPOOL { POOL 10.5.0.1 } USEUSERAUTH maybe } } 0.0.0.0 0.0.0.0",
         704, "Expected boolean expression"},
        {"ps PPTPSERVER { LOCALIP 10.0.0.1 SRCIF wan PROXYARP ,lan PPP { IPPOOL { POOL 10.5.0.1 } } } 0.0.0.0 0.0.0.0",
         1879, "Expected comma-separated list"},
        {"ps PPTPSERVER { LOCALIP 10.0.0.1 SRCIF wan PROXYARP lan;wan PPP { IPPOOL { POOL 10.5.0.1 } } } 0.0.0.0 0.0.0.0",
         1879, "Expected comma-separated list"},
        {"ps PPTPSERVER { LOCALIP 10.0.0.1 SRCIF nosuch PPP { IPPOOL { POOL 10.5.0.1 } } } 0.0.0.0 0.0.0.0", 2501,
         "Unknown interface group \"nosuch\""},
        {"ps PPTPSERVER { LOCALIP 10.0.0.1 SRCIF wan PROXYARP wan,nosuch PPP { IPPOOL { POOL 10.5.0.1 } } } "
         "0.0.0.0 0.0.0.0",
         2509, "Unknown interface group \"wan,nosuch\""},
        {"ps PPTPSERVER { LOCALIP 10.0.0.1 SRCIF wan PBRTABLE isp PPP { IPPOOL { POOL 10.5.0.1 } } } 0.0.0.0 0.0.0.0",
         2521, "Unknown routing table \"isp\" specified for iface \"ps\""},
    };
    // Rows are parsed one at a time with a cleanup after each, so objects and listen addresses
    // from one row cannot influence the next. The trace prints the failing line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto parsed = Ifaces(std::string(c.line) + "\r\n");
        EXPECT_EQ(parsed.ok, 0);
        // The "  - " prefix ties the text to the start of a detail line, so a match in the middle
        // of another message does not count.
        EXPECT_TRUE(Reports(parsed, c.site, std::string("  - ") + c.message)) << parsed.output;
        Cfg_Cleanup();
    }
}

TEST_F(CfgPppTest, ListenAddressesAreUniquePerProtocol) {
    // Everything that follows the LOCALIP value: it closes the server's braces, gives the address
    // pair and ends the line. This leaves the name, the protocol and the listen address as the
    // only differences between the servers.
    const std::string pool = " SRCIF wan PPP { IPPOOL { POOL 10.5.0.1 } } } 0.0.0.0 0.0.0.0\r\n";
    auto parsed = Ifaces("a PPTPSERVER { LOCALIP 10.0.0.1" + pool + "b PPTPSERVER { LOCALIP 10.0.0.1" + pool);
    EXPECT_EQ(parsed.ok, 0);
    EXPECT_TRUE(Reports(parsed, 1844, "Two PPTP servers cannot listen on the same IP address")) << parsed.output;
    Cfg_Cleanup();
    parsed = Ifaces("a PPTPSERVER { LOCALIP 10.0.0.1" + pool + "b L2TPSERVER { LOCALIP 10.0.0.1" + pool +
                    "c L2TPSERVER { LOCALIP 10.0.0.3" + pool);
    EXPECT_EQ(parsed.ok, 1) << parsed.output;
    Cfg_Cleanup();
    // An object that stands for 0.0.0.0 may be listened on, once per text.
    parsed = Parse("NETOBJECTS\r\nany4 0.0.0.0\r\nany5 0.0.0.0\r\nEND\r\nIFACES\r\nwan BUILTIN { } 10.0.0.2 10.0.0.255\r\n"
                   "a PPTPSERVER { LOCALIP any4" + pool + "b PPTPSERVER { LOCALIP any5" + pool + "END\r\n");
    EXPECT_EQ(parsed.ok, 1) << parsed.output;
    Cfg_Cleanup();
    parsed = Parse("NETOBJECTS\r\nany4 0.0.0.0\r\nEND\r\nIFACES\r\nwan BUILTIN { } 10.0.0.2 10.0.0.255\r\n"
                   "a PPTPSERVER { LOCALIP any4" + pool + "b PPTPSERVER { LOCALIP any4" + pool + "END\r\n");
    EXPECT_TRUE(Reports(parsed, 1844, "Two PPTP servers")) << parsed.output;
    Cfg_Cleanup();
    // The store lives per parse: the same text parses again.
    parsed = Ifaces("a PPTPSERVER { LOCALIP 10.0.0.1" + pool);
    EXPECT_EQ(parsed.ok, 1) << parsed.output;
}

TEST_F(CfgPppTest, TooLargeAPoolIsCleared) {
    const char* tail = " } } } 0.0.0.0 0.0.0.0\r\n";
    auto parsed = Ifaces(std::string("ps PPTPSERVER { LOCALIP 10.0.0.1 SRCIF wan PPP { IPPOOL { POOL 10.0.0.0-10.15.255.255") +
                         tail);
    // An oversized pool is reported but does not fail the parse. The interface is kept, and its
    // pool range is set to 0 at both ends.
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_TRUE(Reports(parsed, 669, "The IP pool is too large! Clearing IP pool.")) << parsed.output;
    // The cast relies on the kind passed to the lookup: asking for CfgIfaceKind_Core is what makes
    // the result readable as a CfgCoreIface.
    auto* ps = reinterpret_cast<const CfgCoreIface*>(Cfg_FindIface("ps", CfgIfaceKind_Core));
    ASSERT_NE(ps, nullptr);
    ASSERT_NE(ps->body.pppPool, nullptr);
    EXPECT_EQ(ps->body.pppPool->a, 0u);
    EXPECT_EQ(ps->body.pppPool->b.last, 0u);
    Cfg_Cleanup();
    // 1,000,001 addresses are allowed, 1,000,002 are not.
    parsed = Ifaces(std::string("ps PPTPSERVER { LOCALIP 10.0.0.1 SRCIF wan PPP { IPPOOL { POOL 10.0.0.0-10.15.66.64") + tail);
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // The last address lies 15 * 65536 + 66 * 256 + 64 = 1,000,000 above the first. Both ends
    // count, which makes 1,000,001 addresses; ending at .65 adds the one that is too many.
    EXPECT_EQ(parsed.output.find("S669"), std::string::npos) << parsed.output;
    Cfg_Cleanup();
    parsed = Ifaces(std::string("ps PPTPSERVER { LOCALIP 10.0.0.1 SRCIF wan PPP { IPPOOL { POOL 10.0.0.0-10.15.66.65") + tail);
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_NE(parsed.output.find("S669"), std::string::npos) << parsed.output;
}

// Covers three ways a password could be echoed: as the value of a correct PASSWORD, after a
// misspelt keyword, and unquoted where a quoted string is expected. The misspelt case matters
// because unknown parameters are normally reported by their text, as FOO is here, and the word
// after them is read as a parameter as well.
TEST_F(CfgPppTest, PasswordsNeverReachTheCapture) {
    const std::vector<std::string> secrets = {"Pw-Oe-771", "Pw-Tp-882", "Pw-Misspelt-993", "Pw-Url-404"};
    auto parsed = Ifaces("ext PPPOE { PHYSIFACE wan PASSWORD \"Pw-Oe-771\" AUTHTYPE NOAUTH FOO bar } 0.0.0.0 0.0.0.0\r\n"
                         "vpn PPTP { PASSWORD \"Pw-Tp-882\" REMOTEGW 1.2.3.4 PASWORD Pw-Misspelt-993 } 0.0.0.0 0.0.0.0\r\n");
    // The FOO report alone would not fail the parse. The failure comes from the vpn line, which
    // has no USERNAME and no AUTHTYPE NOAUTH to excuse it.
    EXPECT_EQ(parsed.ok, 0);
    EXPECT_TRUE(Reports(parsed, 1424, "Unknown PPPOE parameter \"FOO\"")) << parsed.output;
    EXPECT_TRUE(Reports(parsed, 1736, "Missing USERNAME parameter for vpn")) << parsed.output;
    EXPECT_TRUE(cfgtest::SecretsHidden(parsed, secrets));
    Cfg_Cleanup();
    parsed = Ifaces("vpn L2TP { REMOTEGW 1.2.3.4 PASSWORD Pw-Tp-882 } 0.0.0.0 0.0.0.0\r\n");
    // The unquoted value is itself what triggers this error, so the report must describe the
    // problem without quoting the offending word.
    EXPECT_TRUE(Reports(parsed, 1569, "Expected quoted string value")) << parsed.output;
    EXPECT_TRUE(cfgtest::SecretsHidden(parsed, secrets));
}

}  // namespace
