/*
 * Checks IPsec tunnels from the text of a CONN line to the records the accessors export. A test
 * builds a text from shared pieces (interfaces, a base of proposals, IDs and AUTH entries, then
 * its own lines), parses it and looks at the answer, the captured messages, the stored CfgTunnel
 * or the exported CfgTunnelRec. Parsed objects, module switches and the version live in the
 * parser, not in the test, so loops call Cfg_Cleanup after each case and the fixture resets the
 * rest. Options and errors run from tables, and the last test takes its cases and verdicts from
 * Python.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/sections/CfgIfaceTable.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgRouteTables.h"
#include "cfgparser/sections/CfgTunnels.h"
#include "tests/support/TestSupport.h"

namespace {

using cfgtest::Parse;
using cfgtest::Parsed;

// Proposal lists, an ID of each type, a PSK entry with and without an ID list, and a
// certificate entry with three root certificates.
const std::string kBase =
    "ALGORITHM aes CIPHER TYPE \"aes-cbc\"\n"
    "ALGORITHM sha HASH TYPE \"sha1\"\n"
    "ALGORITHM hm HMAC TYPE \"hmac-sha1-96\"\n"
    "LIFE l1 HARD 3600 0\n"
    "PROPOSAL ike1 IKE CIPHER aes HASH sha LIFE l1\n"
    "PROPOSAL esp1 ESP CIPHER aes HMAC hm LIFE l1\n"
    "PROPOSALLIST ikel ike1\n"
    "PROPOSALLIST ipl esp1\n"
    "ID me IP \"10.1.0.1\" ENFORCE\n"
    "ID dn DN \"cn=gw,o=example\"\n"
    "IDLIST peers me\n"
    "CERT host { CERTFILE h.cer PRIVKEYFILE h.key }\n"
    "CERT ca1 { CERTFILE a.cer }\n"
    "CERT ca2 { CERTFILE b.cer }\n"
    "CERT ca3 { CERTFILE c.cer }\n"
    "AUTH psk1 PSK { ASCII \"tunnel-psk-secret\" LOCAL_ID me }\n"
    "AUTH psklist PSK { ASCII \"other-psk-secret\" IDLIST peers }\n"
    "AUTH cert1 CERT { HOSTCERT host ROOTCERT ca2 ROOTCERT ca1 ROOTCERT ca3 }\n";
// What a CONN line needs to be accepted: both networks, both proposal lists and an AUTH entry.
// Tests append their options behind it, and a later AUTH replaces the one given here.
const std::string kNeeds = " LOCAL_NET 10.1.0.0/16 REMOTE_NET 10.2.0.0-10.2.0.255, 10.3.0.0/24"
                           " IKEPROPLIST ikel IPSECPROPLIST ipl AUTH psk1";
// Interfaces of the gateway; `ha` adds a shared address (the HA flag).
std::string Ifaces(bool ha = false) {
    return std::string("IFACES\n") +
           "lan BUILTIN { DRIVER \"e1000\" } 10.1.0.1 10.1.255.255\n" +
           (ha ? "wan BUILTIN { } 192.0.2.1 shared { ip 192.0.2.3 } 192.0.2.255\n"
                 "sync BUILTIN { } 10.250.0.1 shared { ip 10.250.0.3 } 10.250.0.255\n"
               : "wan BUILTIN { DRIVER \"e1000\" } 192.0.2.1 192.0.2.255\n") +
           "END\n";
}

class CfgTunnelsTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so a test cannot leave its modules, version or objects to
    // the next one. A module that a new test switches on has to be added to this list.
    void TearDown() override {
        Cfg_Cleanup();
        for (const char* m : {"IKEV2", "XAUTH", "CFGMODE", "USERAUTH"}) Cfg_SetModule(m, 0);
        Cfg_SetVersion(cfgtest::TargetPreset::kDefaultVersion);
    }
    // The base objects and the lines in one IPSEC section, behind an optional prefix.
    static Parsed Ipsec(const std::string& lines, const std::string& before = "") {
        return Parse(before + "IPSEC\n" + kBase + lines + "END\n");
    }
    static const CfgTunnel* Tunnel(const char* name) {
        // The cast relies on the interface header standing at the start of CfgTunnel. Names are
        // matched without regard to case, so T1 finds t1.
        return reinterpret_cast<const CfgTunnel*>(Cfg_FindIface(name, CfgIfaceKind_Tunnel));
    }
    // The record may own a list of root certificates, so callers pass its `auth` to Cfg_FreeTunnel
    // when done. The check is an EXPECT because an ASSERT cannot stand in a function that returns
    // a value.
    static CfgTunnelRec Export(uint32_t index, int32_t expectedResult = 1) {
        CfgOrigin origin{};
        CfgTunnelRec record{};
        EXPECT_EQ(Cfg_GetTunnel(&origin, &record, index), expectedResult);
        return record;
    }
};

// REM in front of a connection does not drop it: t2 is still counted and exported, with `disabled`
// set.
TEST_F(CfgTunnelsTest, MinimalConnIsATunnelInterfaceWithItsDefaults) {
    Parsed parsed = Ipsec("CONN t1" + kNeeds + "\nREM CONN t2" + kNeeds + "\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(parsed.output, "");
    const CfgTunnel* t = Tunnel("T1");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->header.kind, CfgIfaceKind_Tunnel);
    EXPECT_EQ(t->body.encapsulation, 2);
    EXPECT_EQ(t->body.saGranularity, uint32_t(CfgSa_PerNet));
    EXPECT_EQ(t->body.ikeGroup, 2);
    EXPECT_EQ(t->body.mtu, 0xFFFFFFFFu);
    EXPECT_EQ(t->body.gatewayDefaulted, 1);
    EXPECT_EQ(t->body.gateway, Cfg_AnyAddressValue());
    EXPECT_EQ(t->body.gateway->b.last, 0xFFFFFFFFu);
    EXPECT_STREQ(Cfg_FindNameOwner("t2"), "IPsec tunnel");
    EXPECT_EQ(Cfg_FindIface("t1", CfgIfaceKind_Core), nullptr);
    // Tunnels get no core route.
    EXPECT_EQ(Cfg_LookupRoute(nullptr, &t->header.address), nullptr);

    ASSERT_EQ(Cfg_GetTunnelCount(), 2u);
    CfgOrigin origin{};
    CfgTunnelRec r{};
    ASSERT_EQ(Cfg_GetTunnel(&origin, &r, 1), 1);
    EXPECT_EQ(origin.disabled, 1);
    EXPECT_EQ(origin.line, 21);
    EXPECT_STREQ(r.name, "t2");
    // A defaulted gateway exports as an empty text, unlike a DNS gateway, whose record holds null
    // here.
    EXPECT_STREQ(r.gateway, "");
    EXPECT_STREQ(r.localNet, "10.1.0.0/16");
    EXPECT_STREQ(r.remoteNet, "10.2.0.0-10.2.0.255, 10.3.0.0/24");
    EXPECT_STREQ(r.routingTable, "");
    EXPECT_STREQ(r.ikeProposalList, "ikel");
    EXPECT_STREQ(r.ipsecProposalList, "ipl");
    EXPECT_EQ(r.mtu, 0xFFFFFFFFu);
    EXPECT_EQ(r.encapsulation, 2);
    EXPECT_EQ(r.saGranularity, 0);
    EXPECT_EQ(r.ikeGroup, 2);
    EXPECT_EQ(r.keepalive, 0);
    // A PSK entry: kind 0, its name, no host certificate, no root list; its local ID.
    EXPECT_EQ(r.auth.kind, 0);
    EXPECT_STREQ(r.auth.entryName, "psk1");
    EXPECT_STREQ(r.auth.hostCert, "");
    EXPECT_EQ(r.auth.rootCerts, nullptr);
    EXPECT_EQ(r.auth.localIdType, 0);
    EXPECT_STREQ(r.auth.localIdValue, "10.1.0.1");
    EXPECT_EQ(r.auth.localIdEnforce, 1);
    Cfg_FreeTunnel(&r.auth);
    EXPECT_EQ(Cfg_GetTunnel(&origin, &r, 2), 0);
}

TEST_F(CfgTunnelsTest, TunnelsJoinInterfaceReferences) {
    Parsed parsed = Ipsec("CONN t1" + kNeeds + "\nCONN t2" + kNeeds + "\n") ;
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    Cfg_Cleanup();
    parsed = Parse(Ifaces() + "IPSEC\n" + kBase + "CONN t1" + kNeeds + "\nCONN t2" + kNeeds +
                   "\nEND\nIFACEGROUPS\nvpns vpn:*\nsome t2, lan\nEND\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    CfgOrigin origin{};
    CfgIfaceGroupRec group{};
    ASSERT_EQ(Cfg_GetIfaceGroup(&origin, &group, 0), 1);
    // The group exports its member text as written; the wildcard is not expanded into t1 and t2.
    EXPECT_STREQ(group.members, "vpn:*");
    EXPECT_EQ(Cfg_CountIfaces(CfgIfaceKind_Tunnel), 2);
    EXPECT_EQ(Cfg_FirstIface(CfgIfaceKind_Tunnel), &Tunnel("t1")->header);
}

TEST_F(CfgTunnelsTest, OtherSectionsSeeTunnelsAsInterfaces) {
    // The option names the table in small letters and ROUTES declares ISP behind the IPSEC
    // section, so the name has to be matched without regard to case and after both sections are
    // read.
    const std::string ipsec = "IPSEC\n" + kBase + "CONN t1" + kNeeds + " PBR isp\nEND\n";
    // A PBR table of a ROUTES section, wherever the section stands in the text.
    Parsed parsed = Parse(Ifaces() + ipsec + "ROUTES\nPBRTABLE ISP\nwan 0.0.0.0/0 192.0.2.254\nEND\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    const CfgTunnel* t = Tunnel("t1");
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t->header.routingTable, nullptr);
    EXPECT_EQ(t->header.routingTable, Cfg_FindRouteTable("isp"));
    EXPECT_NE(t->header.routingTable, Cfg_MainRouteTable());
    CfgTunnelRec r = Export(0);
    EXPECT_STREQ(r.routingTable, "isp");
    Cfg_FreeTunnel(&r.auth);
    Cfg_Cleanup();

    // The texts below keep the CONN with PBR isp, so they need this table too; an unknown table
    // name would be an error of its own.
    const std::string pbr = "ROUTES\nPBRTABLE isp\nEND\n";
    const struct {
        std::string section;
        const char* site;
        const char* message;
    } cases[] = {
        {"VLAN\nv1 t1 10 10.9.0.1 10.9.0.255\nEND\n", "(S262)", "  - Unknown interface name\r\n  v1 t1 10"},
        {"ARP\nSTATIC t1 10.1.0.50 00-11-22-33-44-55\nEND\n", "(S263)", "  - Expected ARP capable interface (not VPN)"},
    };
    // t1 exists in both texts, yet neither section takes it: VLAN reports the tunnel as an unknown
    // interface, ARP as one of the wrong kind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        parsed = Parse(Ifaces() + ipsec + pbr + c.section);
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find(c.site), std::string::npos) << parsed.output;
        EXPECT_NE(parsed.output.find(c.message), std::string::npos) << parsed.output;
        Cfg_Cleanup();
    }
}

// One option text with what it should give. An empty `output` means that the parse must print
// nothing at all, so an unexpected warning fails the case.
struct OptionCase {
    const char* options;
    uint32_t version;
    bool ha;
    const char* output;  // a text the capture holds ("" for none)
    std::function<void(const CfgTunnel&)> check;
};

// The options are appended to a valid connection and each case must parse, so a text in `output`
// is a warning and not an error. XAUTH and CFGMODE are on throughout, as the options of those
// names fail without their module. MTU is held between 200 and 65536: 100 becomes 200 and 70000
// becomes 65536.
TEST_F(CfgTunnelsTest, OptionsAndTheirDefaults) {
    Cfg_SetModule("XAUTH", 1);
    Cfg_SetModule("CFGMODE", 1);
    const std::string longName(70, 'h');
    const OptionCase cases[] = {
        {" MTU 100", 8600000, false, "", [](const CfgTunnel& t) { EXPECT_EQ(t.body.mtu, 200u); }},
        {" MTU 70000", 8600000, false, "", [](const CfgTunnel& t) { EXPECT_EQ(t.body.mtu, 65536u); }},
        {" PFSGROUP 5", 8000000, false, "",
         [](const CfgTunnel& t) {
             // A group without PFS is stored but does not turn PFS on.
             EXPECT_EQ(t.body.pfs, 0);
             EXPECT_EQ(t.body.pfsGroup, 5);
         }},
        {" PFS_IDENTITY PFSGROUP 2", 8500000, false, "", [](const CfgTunnel& t) { EXPECT_EQ(t.body.pfs, 2); }},
        {" PFS_IDENTITY PFSGROUP 2", 8600000, false, "(S5158)", [](const CfgTunnel& t) { EXPECT_EQ(t.body.pfs, 1); }},
        {" DONT_VERIFY_PAD", 8500000, false, "", [](const CfgTunnel& t) { EXPECT_EQ(t.body.flags, 2u); }},
        {" DONT_VERIFY_PAD", 8600000, false, "(S5203)", [](const CfgTunnel& t) { EXPECT_EQ(t.body.flags, 0u); }},
        {" SA_PER_NET SA_PER_HOST", 8000000, false,
         "CFG Warning: Both SA_PER_NET and SA_PER_HOST configured -- setting to SA_PER_HOST\r\n",
         [](const CfgTunnel& t) { EXPECT_EQ(t.body.saGranularity, 2u); }},
        {" SA_PER_PORT SA_PER_PROTOCOL", 8000000, true,
         "CFG Warning: SA_PER_PROTO and SA_PER_PORT cannot be used in HA firewalls.\r\n",
         [](const CfgTunnel& t) { EXPECT_EQ(t.body.saGranularity, 1u); }},
        {" SA_PER_PORT SA_PER_HOST", 8000000, false, "",
         [](const CfgTunnel& t) { EXPECT_EQ(t.body.saGranularity, 10u); }},
        {" KEEPALIVE DHCPOVERIPSEC", 8000000, false, "",
         [](const CfgTunnel& t) {
             EXPECT_EQ(t.body.keepalive, CfgKeepalive_Auto);
             EXPECT_EQ(t.body.dhcpOverIpsec, 1);
         }},
        {" KEEPALIVE { }", 8000000, false, "", [](const CfgTunnel& t) { EXPECT_EQ(t.body.keepalive, CfgKeepalive_Auto); }},
        {" KEEPALIVE { 10.1.0.9 10.3.0.7 } ADDROUTE", 8000000, false, "",
         [](const CfgTunnel& t) {
             EXPECT_EQ(t.body.keepalive, CfgKeepalive_Explicit);
             EXPECT_STREQ(t.body.keepaliveSourceText, "10.1.0.9");
             EXPECT_STREQ(t.body.keepaliveDestText, "10.3.0.7");
             EXPECT_EQ(t.body.addRoute, 1);
         }},
        {" REMOTE_GW 0.0.0.0", 8000000, false, "", [](const CfgTunnel& t) { EXPECT_EQ(t.body.gatewayDefaulted, 1); }},
        {" REMOTE_GW 203.0.113.5 REMOTE_GW none", 8000000, false, "",
         [](const CfgTunnel& t) { EXPECT_EQ(t.body.gatewayDefaulted, 1); }},
        {" REMOTE_GW 203.0.113.5", 8000000, false, "",
         [](const CfgTunnel& t) {
             EXPECT_EQ(t.body.gatewayDefaulted, 0);
             EXPECT_EQ(t.body.gatewayAddress, Ip_FromHost(0xCB007105u));
         }},
        {" REMOTE_GW 203.0.113.0/29", 8100000, false, "",
         [](const CfgTunnel& t) {
             // A network has no single address, so the address field is 0 and the range is reached
             // through `gateway`. At version 8000000 the same text is an error (S5440).
             EXPECT_EQ(t.body.gatewayDefaulted, 0);
             EXPECT_EQ(t.body.gatewayAddress, 0u);
             EXPECT_STREQ(t.body.gateway->text, "203.0.113.0/29");
         }},
        // The own-address test sees the HA shared address only while the HA flag is set.
        {" REMOTE_GW 192.0.2.3", 8000000, false, "", [](const CfgTunnel& t) { EXPECT_NE(t.body.gateway, nullptr); }},
        {" SLAVE { LOCAL_IP 10.1.0.2 } SHARED { LOCAL_IP 10.1.0.3 }", 8000000, false, "(S5284)",
         [](const CfgTunnel& t) {
             // Without the HA flag both blocks are read but dropped with a warning, which leaves
             // the addresses 0.
             EXPECT_EQ(t.header.slaveAddress, 0u);
             EXPECT_EQ(t.header.sharedAddress, 0u);
         }},
        {" SLAVE { LOCAL_IP 10.1.0.2 } SHARED { LOCAL_IP 10.1.0.3 } LOCAL_IP 10.1.0.4", 8000000, true, "",
         [](const CfgTunnel& t) {
             // With the flag set the blocks count. The slave address is kept twice, in the
             // interface header and in the tunnel body, and the two must agree.
             EXPECT_STREQ(t.header.slaveAddressText, "10.1.0.2");
             EXPECT_STREQ(t.body.slaveAddressText, "10.1.0.2");
             EXPECT_EQ(t.body.slaveAddress, t.header.slaveAddress);
             EXPECT_STREQ(t.header.sharedAddressText, "10.1.0.3");
             EXPECT_STREQ(t.header.addressText, "10.1.0.4");
         }},
        {" NATT { FORCE disable } AGGRESSIVE_MODE TRANSPORT IKEGROUP 5 FORCE_OPEN SCIP", 8000000, false, "",
         [](const CfgTunnel& t) {
             EXPECT_EQ(t.body.natTraversal, 2);
             EXPECT_EQ(t.body.aggressiveMode, 1);
             EXPECT_EQ(t.body.encapsulation, 1);
             EXPECT_EQ(t.body.ikeGroup, 5);
             EXPECT_EQ(t.body.forceOpen, 1);
             EXPECT_EQ(t.body.scip, 1);
         }},
        {" XAUTH { ignored words } CFGMODE MAX_IPSEC_PER_IKE 4 MAX_IPSEC_LIMIT_VIOLATIONS 9", 8000000, false, "",
         [](const CfgTunnel& t) {
             // The words in the XAUTH braces are skipped without a message.
             EXPECT_EQ(t.body.xauth, 1);
             EXPECT_EQ(t.body.configMode, 1);
             EXPECT_EQ(t.body.maxIpsecPerIke, 4u);
             EXPECT_EQ(t.body.maxIpsecLimitViolations, 9u);
         }},
        {" XAUTHCLIENT { USERNAME \"bob\" PASSWORD \"x-pass\" }", 8000000, false, "",
         [](const CfgTunnel& t) {
             EXPECT_EQ(t.body.xauthClient, 1);
             EXPECT_STREQ(t.body.xauthUser, "bob");
             EXPECT_STREQ(t.body.xauthPassword, "x-pass");
         }},
        {" AUTH psklist", 8000000, false, "(S6126) section 'IPSEC'", [](const CfgTunnel&) {}},
        {" AUTH psklist AGGRESSIVE_MODE", 8000000, false, "", [](const CfgTunnel&) {}},
        {" PBR MaIn", 8000000, false, "",
         [](const CfgTunnel& t) { EXPECT_EQ(t.header.routingTable, Cfg_MainRouteTable()); }},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.options);
        // The outcome of an option can depend on the version, so it is set before each parse:
        // PFS_IDENTITY gives 2 at 8500000 and falls back to 1 with a warning at 8600000.
        Cfg_SetVersion(c.version);
        Parsed parsed = Ipsec("CONN t1" + kNeeds + c.options + "\n", Ifaces(c.ha));
        ASSERT_EQ(parsed.ok, 1) << parsed.output;
        if (*c.output) {
            EXPECT_NE(parsed.output.find(c.output), std::string::npos) << parsed.output;
        } else {
            EXPECT_EQ(parsed.output, "");
        }
        const CfgTunnel* t = Tunnel("t1");
        ASSERT_NE(t, nullptr);
        c.check(*t);
        Cfg_Cleanup();
    }
}

// One faulty option with a part of its report. An empty `report` marks a row that the loop skips.
struct ErrorCase {
    const char* lines;
    uint32_t version;
    const char* report;  // "(Snnnn)" and the message
};

// Each option follows an otherwise valid connection, so the reported code comes from that option.
// XAUTH and CFGMODE stay off here, which makes the options of those names fail. USERAUTH is on for
// the network object `u`, whose user list makes it unfit for LOCAL_NET and REMOTE_NET.
TEST_F(CfgTunnelsTest, FaultyLinesFailWithTheirCheck) {
    Cfg_SetModule("USERAUTH", 1);
    const std::string conn = "CONN t1" + kNeeds;
    const std::string netobjects = "NETOBJECTS\nt1 10.9.0.1\nEND\n";
    const ErrorCase cases[] = {
        {" REMOTE_GW 10.1.0.1", 8000000, "(S5431) line 27 section 'IPSEC'\r\n  - Remote gateway IP (10.1.0.1) set to one of the firewall's own IPs"},
        {" REMOTE_GW 203.0.113.0/29", 8000000, "(S5440)"},
        {" REMOTE_GW", 8000000, "(S5376)"},
        {" REMOTE_GW DNS", 8000000, "(S5383)"},
        {" REMOTE_GW DNS { }", 8000000, "(S5385)"},
        {" LOCAL_NET u", 8000000, "(S5324) line 27 section 'IPSEC'\r\n  - Expected 'simple' network object"},
        {" REMOTE_NET u", 8000000, "(S5332)"},
        {" MTU 1500", 8300000, "(S5877)"},
        {" MTU big", 8600000, "(S5879)"},
        {" PFS", 8000000, "(S6113) line 27 section 'IPSEC'\r\n  - PFS specified but no PFS group!"},
        {" IKEGROUP 3", 8000000, "(S5347) line 27 section 'IPSEC'\r\n  - Unknown Diffie-Hellman group number \"3\""},
        {" PFSGROUP 14", 8000000, "(S5361)"},
        {" IKEPROPLIST ipl", 8000000, "(S5470)"},
        {" IPSECPROPLIST ikel", 8000000, "(S5456)"},
        {" AUTH nosuch", 8000000, "(S5484)"},
        {" CFGMODE", 8000000, "(S5503)"},
        {" EAP { }", 8000000, "(S5513)"},
        {" XAUTH { }", 8000000, "(S5539)"},
        {" DEAD_PEER_DETECTION", 8500000, "(S5221)"},
        {" NATT { SOMETIMES }", 8000000, "(S5860)"},
        {" NATT", 8000000, "(S5845)"},
        {" LOCAL_IP", 8000000, "(S5231)"},
        {" SHARED { LOCAL_IP 10.1.0.3 }", 8000000, ""},  // a warning only: see below
        {" FROBNICATE", 8000000, "(S5896)"},
        {" KEEPALIVE { 10.9.0.1 10.2.0.5 }", 8000000, "(S5633) line 27 section 'IPSEC'\r\n  - PINGMON source IP not within LOCAL_NET"},
        {" KEEPALIVE { 10.1.0.1 10.4.0.5 }", 8000000, "(S5635)"},
        {" KEEPALIVE { 0.0.0.0 10.2.0.5 }", 8000000, "(S5628)"},
        {" KEEPALIVE { 10.1.0.1 0.0.0.0 }", 8000000, "(S5630)"},
        {" KEEPALIVE { 10.1.0.1 }", 8000000, "(S5621)"},
        {" KEEPALIVE { 10.1.0.1 10.2.0.5 10.2.0.6 }", 8000000, "(S5625)"},
        {" KEEPALIVE { nowhere 10.2.0.5 }", 8000000, "(S5620)"},
        {" PBR nosuch", 8000000, "(S6485) line 29 section 'IPSEC'\r\n  - Unknown routing table \"nosuch\" specified for IPsec connection \"t1\""},
    };
    for (const ErrorCase& c : cases) {
        if (*c.report == '\0') continue;
        SCOPED_TRACE(c.lines);
        Cfg_SetVersion(c.version);
        Parsed parsed = Ipsec(conn + c.lines + "\n", Ifaces() + "NETOBJECTS\nu 10.1.0.0/24 USERAUTH { admin }\nEND\n");
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find(c.report), std::string::npos) << parsed.output;
        Cfg_Cleanup();
    }
    const struct {
        std::string text;
        const char* report;
    } whole[] = {
        // KEEPALIVE needs both networks before it.
        {"IPSEC\n" + kBase + "CONN t1 LOCAL_NET 10.1.0.0/16 KEEPALIVE\nEND\n", "(S5592)"},
        {"IPSEC\n" + kBase + "CONN t1 IKEPROPLIST ikel\nEND\n", "(S5906)"},
        {"IPSEC\n" + kBase + "CONN t1 REMOTE_NET 10.2.0.0/16\nEND\n", "(S5908)"},
        {"IPSEC\n" + kBase + "CONN t1 LOCAL_NET 10.1.0.0/16 REMOTE_NET 10.2.0.0/16\nEND\n", "(S5922)"},
        // The name space: a network object, then a second tunnel of one name.
        {netobjects + "IPSEC\n" + kBase + conn + "\nEND\n",
         "(S880) line 23 section 'IPSEC'\r\n  - Name collides with previously defined network object name"},
        {"IPSEC\n" + kBase + conn + "\nCONN T1" + kNeeds + "\nEND\n",
         "(S880) line 21 section 'IPSEC'\r\n  - Name collides with previously defined IPsec tunnel name"},
    };
    for (const auto& c : whole) {
        SCOPED_TRACE(c.text);
        Parsed parsed = Parse(c.text);
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find(c.report), std::string::npos) << parsed.output;
        Cfg_Cleanup();
    }
}

// Indexes 0 to 3 follow the order of the CONN lines. Each record goes to Cfg_FreeTunnel before `r`
// is filled again, so that its certificate list is not lost.
TEST_F(CfgTunnelsTest, ExportFlattensTunnelAndAuthentication) {
    const std::string dns(70, 'd');
    const std::string host = std::string(60, 'v') + ".example";  // 68 characters, cut to 63
    Cfg_SetModule("IKEV2", 1);
    Cfg_SetVersion(8600000);
    Parsed parsed = Ipsec(
        "ID dnid DN \"cn=peer\"\n"
        "AUTH certdn CERT { HOSTCERT host ROOTCERT ca1 LOCAL_ID dnid }\n"
        "CONN auto" + kNeeds + " KEEPALIVE\n"
        "CONN explicit" + kNeeds + " KEEPALIVE { 10.1.0.9 10.3.0.7 } REMOTE_GW DNS { " + host + " extra }\n"
        "CONN hostport" + kNeeds + " SA_PER_HOST SA_PER_PORT REMOTE_GW 203.0.113.0/29 AUTH cert1 PFS PFSGROUP 5\n"
        "CONN dn" + kNeeds + " AUTH certdn SA_PER_PROTOCOL\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;

    // KEEPALIVE alone exports as 1 with empty addresses; the form with addresses exports as 2 with
    // both texts.
    CfgTunnelRec r = Export(0);
    EXPECT_EQ(r.keepalive, 1);
    EXPECT_STREQ(r.keepaliveSource, "");
    EXPECT_STREQ(r.keepaliveDest, "");
    Cfg_FreeTunnel(&r.auth);

    r = Export(1);
    EXPECT_EQ(r.keepalive, 2);
    EXPECT_STREQ(r.keepaliveSource, "10.1.0.9");
    EXPECT_STREQ(r.keepaliveDest, "10.3.0.7");
    EXPECT_EQ(r.gatewayByDns, 1);
    // The first word in the DNS braces is the name and `extra` is ignored. A name that is too long
    // is cut, not refused.
    EXPECT_EQ(std::string(r.gatewayDns), host.substr(0, 63));
    // With a DNS gateway this text is null and not empty, so a reader must test for that before
    // using it.
    EXPECT_EQ(r.gateway, nullptr);
    Cfg_FreeTunnel(&r.auth);

    r = Export(2);
    // The option table shows hosts and ports together stored as 10; the export gives 0 for that,
    // the same as for networks. SA_PER_PROTOCOL below exports as 2.
    EXPECT_EQ(r.saGranularity, 0);
    EXPECT_STREQ(r.gateway, "203.0.113.0/29");
    EXPECT_EQ(r.pfs, 1);
    EXPECT_EQ(r.pfsGroup, 5);
    // AUTH cert1 stands behind the AUTH psk1 of the shared needs and wins. A certificate entry
    // exports its host certificate and leaves the entry name empty; a PSK entry does the reverse.
    EXPECT_EQ(r.auth.kind, 1);
    EXPECT_STREQ(r.auth.hostCert, "host");
    EXPECT_STREQ(r.auth.entryName, "");
    ASSERT_EQ(r.auth.rootCertCount, 3u);
    ASSERT_NE(r.auth.rootCerts, nullptr);
    // The order is that of the ROOTCERT words in the AUTH entry, not of the CERT lines.
    EXPECT_STREQ(r.auth.rootCerts[0], "ca2");
    EXPECT_STREQ(r.auth.rootCerts[1], "ca1");
    EXPECT_STREQ(r.auth.rootCerts[2], "ca3");
    Cfg_FreeTunnel(&r.auth);
    // The list pointer is cleared but the count stays 3, so code that runs after the free must go
    // by the pointer and not by the count.
    EXPECT_EQ(r.auth.rootCerts, nullptr);
    EXPECT_EQ(r.auth.rootCertCount, 3u);
    Cfg_FreeTunnel(&r.auth);  // a second call finds the null list
    Cfg_FreeTunnel(nullptr);

    // A distinguished-name local ID exports its code instead of failing the whole section.
    r = Export(3);
    EXPECT_EQ(r.saGranularity, 2);
    EXPECT_EQ(r.auth.localIdType, 5);
    EXPECT_STREQ(r.auth.localIdValue, "cn=peer");
    Cfg_FreeTunnel(&r.auth);

    CfgOrigin origin{1, 1};
    CfgConfigModePoolRec pool{};
    std::memset(&pool, 'x', sizeof pool);
    EXPECT_EQ(Cfg_GetConfigModePool(&origin, &pool), 1);
    EXPECT_EQ(origin.line, 0);
    EXPECT_EQ(origin.disabled, 0);
    EXPECT_STREQ(pool.ipPoolName, "");
    EXPECT_EQ(pool.pool, nullptr);
    EXPECT_EQ(pool.subnets, nullptr);
    EXPECT_STREQ(pool.dnsServer, "");
}

// The pool is given either as POOL with its own settings or as IPPOOL with a name. The small
// letters of net_mask show that case is ignored, and the closing DNS2 passes without an address
// behind it.
TEST_F(CfgTunnelsTest, ConfigModePool) {
    Parsed parsed = Ipsec(
        "CFGMODEPOOL POOL 10.5.0.0-10.5.0.255 net_mask 255.255.255.0 DNS1 10.0.0.53 NBNS1 10.0.0.54 "
        "DHCP1 10.0.0.67 DHCP2 10.0.0.68 SUBNETS 10.1.0.0/16, 10.2.0.0/16 DNS2\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // DHCP2 reads no value: the address behind it is an unknown word, dropped with a warning.
    EXPECT_NE(parsed.output.find("(S3409) line 20 section 'IPSEC':\r\n  - Unknown CFGMODEPOOL parameter \"10.0.0.68\""),
              std::string::npos)
        << parsed.output;
    CfgOrigin origin{};
    CfgConfigModePoolRec pool{};
    ASSERT_EQ(Cfg_GetConfigModePool(&origin, &pool), 1);
    EXPECT_EQ(origin.line, 20);
    EXPECT_STREQ(pool.pool, "10.5.0.0-10.5.0.255");
    EXPECT_STREQ(pool.netmask, "255.255.255.0");
    EXPECT_STREQ(pool.dnsServer, "10.0.0.53");
    EXPECT_STREQ(pool.nbnsServer, "10.0.0.54");
    EXPECT_STREQ(pool.dhcpServer, "10.0.0.67");
    EXPECT_STREQ(pool.subnets, "10.1.0.0/16, 10.2.0.0/16");
    // The unused form leaves ipPoolName empty here but `pool` null in the IPPOOL case below, so
    // the two need different tests.
    EXPECT_STREQ(pool.ipPoolName, "");
    Cfg_Cleanup();

    ASSERT_EQ(Ipsec("REM CFGMODEPOOL IPPOOL dyn DHCP1 10.0.0.67\n").ok, 1);
    ASSERT_EQ(Cfg_GetConfigModePool(&origin, &pool), 1);
    EXPECT_EQ(origin.disabled, 1);
    EXPECT_STREQ(pool.ipPoolName, "dyn");
    EXPECT_EQ(pool.pool, nullptr);
    Cfg_Cleanup();

    const struct {
        const char* lines;
        const char* report;
    } errors[] = {
        {"CFGMODEPOOL IPPOOL a\nREM CFGMODEPOOL IPPOOL b\n",
         "(S3312) line 21 section 'IPSEC'\r\n  - To many CFGMODEPOOL declared, only one is allowed"},
        {"CFGMODEPOOL POOL 10.5.0.0-10.5.0.255 NET_MASK 255.255.0.255\n", "(S3348)"},
        {"CFGMODEPOOL POOL 10.5.0.1 IPPOOL a\n", "(S3324)"},
        {"CFGMODEPOOL IPPOOL a POOL 10.5.0.1\n", "(S3333)"},
        {"CFGMODEPOOL IPPOOL a NET_MASK 255.0.0.0\n", "(S3344)"},
        {"CFGMODEPOOL IPPOOL a DNS2\n", "(S3366)"},
        {"CFGMODEPOOL IPPOOL a NBNS1 10.0.0.1\n", "(S3372)"},
        {"CFGMODEPOOL POOL 10.5.0.1 DNS1 nowhere\n", "(S3355)"},
        {"CFGMODEPOOL DHCP1 10.0.0.67\n", "(S3415) line 20 section 'IPSEC'\r\n  - Missing or unknown IPPOOL/POOL object"},
    };
    for (const auto& e : errors) {
        SCOPED_TRACE(e.lines);
        parsed = Ipsec(e.lines);
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find(e.report), std::string::npos) << parsed.output;
        Cfg_Cleanup();
    }
}

// The secrets stand where a plain quoted PASSWORD does not cover them: after an unknown word,
// after a misspelt keyword or without quotes. The answer of the parse is not checked; what counts
// is that the captured text holds neither these secrets nor the PSKs of the base.
TEST_F(CfgTunnelsTest, XauthClientSecretsNeverShow) {
    Cfg_SetVersion(8600000);
    const struct {
        std::string options;
        std::vector<std::string> secrets;
    } cases[] = {
        {" XAUTHCLIENT { USERNAME \"bob\" PASSWORD \"xauth-secret-1\" OTHER \"xauth-secret-2\" }",
         {"xauth-secret-1", "xauth-secret-2"}},
        {" XAUTHCLIENT { PASWORD \"xauth-secret-3\" }", {"xauth-secret-3"}},
        {" XAUTHCLIENT { USERNAME \"bob\" PASSWORD xauth-secret-4 }", {"xauth-secret-4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        Parsed parsed = Ipsec("CONN t1" + kNeeds + c.options + " MTU 1\n");
        EXPECT_TRUE(cfgtest::SecretsHidden(parsed, c.secrets));
        EXPECT_TRUE(cfgtest::SecretsHidden(parsed, {"tunnel-psk-secret", "other-psk-secret"}));
        Cfg_Cleanup();
    }
}

// python3's ipaddress decides netmask contiguity, keepalive containment and own addresses.
TEST_F(CfgTunnelsTest, GeneratedCasesAgreeWithPythonIpaddress) {
    if (!fltest::RequirePeerTool("python3")) return;
    auto r = fltest::RunPython(R"PY(
import ipaddress, random
rnd = random.Random(36)
def addr(): return str(ipaddress.IPv4Address(rnd.choice([0x0A000000, 0xC0A80000, 0x0A010000]) + rnd.randrange(0, 1 << 12) + 1))
for _ in range(60):
    bits = rnd.randrange(0, 33)
    mask = (0xFFFFFFFF << (32 - bits)) & 0xFFFFFFFF
    if rnd.random() < 0.5: mask ^= 1 << rnd.randrange(0, 32)
    text = str(ipaddress.IPv4Address(mask))
    try:
        ipaddress.IPv4Network('0.0.0.0/' + text); ok = 1
    except ValueError:
        ok = 0
    print('M', text, ok)
for _ in range(80):
    def nets():
        out = []
        for _ in range(rnd.randrange(1, 4)):
            a = ipaddress.IPv4Address(addr()); b = a + rnd.randrange(0, 300)
            out.append((a, b))
        return out
    local, remote = nets(), nets()
    src, dst = ipaddress.IPv4Address(addr()), ipaddress.IPv4Address(addr())
    if rnd.random() < 0.5: src = rnd.choice(local)[0] + rnd.randrange(0, 10)
    if rnd.random() < 0.5: dst = rnd.choice(remote)[1] - rnd.randrange(0, 10)
    inside = lambda x, ns: any(a <= x <= b for a, b in ns)
    verdict = 'ok' if inside(src, local) and inside(dst, remote) else ('S5633' if not inside(src, local) else 'S5635')
    fmt = lambda ns: ', '.join('%s-%s' % (a, b) for a, b in ns)
    print('K', fmt(local), '|', src, '|', fmt(remote), '|', dst, '|', verdict)
for _ in range(40):
    own = [addr() for _ in range(rnd.randrange(1, 6))]
    gw = rnd.choice(own) if rnd.random() < 0.5 else addr()
    print('G', ','.join(own), '|', gw, '|', 'S5431' if ipaddress.IPv4Address(gw) in map(ipaddress.IPv4Address, own) else 'ok')
)PY");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    int seen = 0;
    auto split = [](const std::string& text) {
        std::vector<std::string> parts;
        size_t start = 0;
        for (size_t bar; (bar = text.find(" | ", start)) != std::string::npos; start = bar + 3) {
            parts.push_back(text.substr(start, bar - start));
        }
        parts.push_back(text.substr(start));
        return parts;
    };
    while (std::getline(lines, line)) {
        SCOPED_TRACE(line);
        std::string verdict;
        Parsed parsed;
        if (line[0] == 'M') {
            std::istringstream in(line.substr(2));
            std::string mask, ok;
            in >> mask >> ok;
            parsed = Ipsec("CFGMODEPOOL POOL 10.5.0.1 NET_MASK " + mask + "\n");
            verdict = ok == "1" ? "ok" : "S3348";
        } else if (line[0] == 'K') {
            auto p = split(line.substr(2));
            ASSERT_EQ(p.size(), 5u);
            // The networks stand before KEEPALIVE because that option needs both; otherwise the
            // report would be S5592.
            parsed = Ipsec("CONN t1 IKEPROPLIST ikel IPSECPROPLIST ipl AUTH psk1 LOCAL_NET " + p[0] + " REMOTE_NET " +
                           p[2] + " KEEPALIVE { " + p[1] + " " + p[3] + " }\n");
            verdict = p[4];
        } else {
            auto p = split(line.substr(2));
            ASSERT_EQ(p.size(), 3u);
            std::string ifaces = "IFACES\n";
            std::istringstream own(p[0]);
            std::string address;
            for (int n = 0; std::getline(own, address, ','); ++n) {
                // Each own address gets its own interface (if0, if1 and so on), so the gateway is
                // compared with the full set.
                ifaces += "if" + std::to_string(n) + " BUILTIN { } " + address + " 255.255.255.255\n";
            }
            parsed = Ipsec("CONN t1" + kNeeds + " REMOTE_GW " + p[1] + "\n", ifaces + "END\n");
            verdict = p[2];
        }
        if (verdict == "ok") {
            EXPECT_EQ(parsed.ok, 1) << parsed.output;
        } else {
            EXPECT_EQ(parsed.ok, 0);
            EXPECT_NE(parsed.output.find("(" + verdict + ")"), std::string::npos) << parsed.output;
        }
        Cfg_Cleanup();
        ++seen;
    }
    // The script prints 60 + 80 + 40 = 180 lines. This check fails the test if the output is empty
    // or cut short, when the loop would have compared little or nothing.
    EXPECT_GT(seen, 100);
}

}  // namespace
