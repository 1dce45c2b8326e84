// IFACES end to end: interface lines, attach methods, DHCP clients, HA blocks, the built-in
// core interface, core routes and the interface accessors.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/sections/CfgIfaceStore.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgRouteTables.h"

namespace {

using cfgtest::Parse;

// Feeds IFACES text to the parser and reads the outcome back from its global state, partly as
// exported records and partly as the internal interface and route records. Ifaces wraps and parses
// the lines, Rec copies out a record by position, and Find reaches a stored interface by name.
// That state outlives the Parse call, so TearDown clears it after each test, and a test that
// parses more than once calls Cfg_Cleanup between the parses.
class CfgIfacesTest : public ::testing::Test {
protected:
    void TearDown() override { Cfg_Cleanup(); }

    static cfgtest::Parsed Ifaces(const std::string& lines) {
        return Parse("IFACES\r\n" + lines + "END\r\n");
    }
    // Gives access to stored fields that the exported record lacks, such as pciLocation. The cast
    // changes only the pointer's type, so header and body may be read through it only when the
    // interface really is stored as a CfgCoreIface record.
    static const CfgCoreIface* Find(const char* name) {
        return reinterpret_cast<const CfgCoreIface*>(Cfg_FindIface(name, CfgIfaceKind_Core));
    }
    // Position 0 is the built-in core interface, so configured interfaces start at 1 in the order
    // of their lines. A caller that needs no origin leaves it out and a local one takes its place.
    // The check is an EXPECT because gtest's ASSERT macros need a function that returns void.
    static CfgIfaceRec Rec(uint32_t index, CfgOrigin* origin = nullptr) {
        CfgOrigin o;
        CfgIfaceRec r;
        EXPECT_EQ(Cfg_GetIface(origin ? origin : &o, &r, index), 1);
        return r;
    }
};

TEST_F(CfgIfacesTest, ABuiltinInterfaceWithItsDefaultsAndTheCoreBeforeIt) {
    auto parsed = Ifaces("lan BUILTIN { } 192.168.1.1 192.168.1.255\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(parsed.output, "");
    // One configured line gives two interfaces, because the core is registered ahead of it.
    ASSERT_EQ(Cfg_GetIfaceCount(), 2u);
    CfgOrigin origin;
    CfgIfaceRec core = Rec(0, &origin);
    EXPECT_STREQ(core.name, "core");
    EXPECT_EQ(origin.line, 0);
    EXPECT_EQ(core.kind.type, 1);
    EXPECT_STREQ(core.kind.kindName, "null");
    EXPECT_STREQ(core.ip, "");
    CfgIfaceRec lan = Rec(1, &origin);
    EXPECT_EQ(origin.line, 2);
    EXPECT_STREQ(lan.name, "lan");
    EXPECT_STREQ(lan.ip, "192.168.1.1");
    EXPECT_STREQ(lan.broadcast, "192.168.1.255");
    // 0 means that no MTU was set; a rejected MTU ends up as the same value.
    EXPECT_EQ(lan.mtu, 0u);
    EXPECT_EQ(lan.log, 0);
    EXPECT_STREQ(lan.logOptions.severity, "default");
    EXPECT_STREQ(lan.logOptions.receiver, "");
    EXPECT_EQ(lan.kind.type, 4);
    EXPECT_EQ(lan.slaveKind.type, 0);
    EXPECT_STREQ(lan.slaveKind.kindName, "");
    EXPECT_EQ(lan.dhcpClient.enabled, 0);
    EXPECT_STREQ(lan.routingTable, "");
    // The line spells the name in lower case, so this also shows that the name lookup ignores
    // case.
    EXPECT_STREQ(Cfg_FindNameOwner("LAN"), "interface");
    // Its address is routed to the core interface; the core itself got no route.
    uint32_t address = inet_addr("192.168.1.1");
    const CfgRouteRecord* route = Cfg_LookupRoute(nullptr, &address);
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->iface, &Cfg_CoreIface()->header);
    // inet_addr gives network byte order, the order in which the lookup takes addresses and the
    // route stores its gateway.
    EXPECT_EQ(route->gateway, inet_addr("127.127.127.1"));
    uint32_t loop = inet_addr("127.0.0.1");
    EXPECT_EQ(Cfg_LookupRoute(nullptr, &loop), nullptr);
}

TEST_F(CfgIfacesTest, OptionsBeforeTheAttachMethod) {
    // A complete parse and cleanup come first. The IFACES text below has no ROUTES section of its
    // own, yet PBR main must still resolve.
    ASSERT_EQ(Parse("ROUTES\r\nEND\r\n").ok, 1);
    Cfg_Cleanup();
    auto parsed = Ifaces("wan MTU 1400 LOG PBR main BUILTIN { DRIVER \"e1000-very-long-name\" TYPE \"PCI\" "
                         "BUS 1 SLOT 3 PORT 1 } 10.0.0.2 10.0.0.255\r\n"
                         "dmz MTU 100 BUILTIN { DUPLEX \"auto\" MEDIA \"auto\" } 10.1.0.1 10.1.0.255\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_NE(parsed.output.find("Cfg Warning (S3990) line 3 section 'IFACES':\r\n  - Nonsensical MTU. "
                                 "Using default."),
              std::string::npos)
        << parsed.output;
    CfgIfaceRec wan = Rec(1);
    EXPECT_EQ(wan.mtu, 1400u);
    EXPECT_EQ(wan.log, 1);
    // LOG without a block of options gives severity notice for all receivers, while an interface
    // without LOG reports default and an empty receiver.
    EXPECT_STREQ(wan.logOptions.severity, "notice");
    EXPECT_STREQ(wan.logOptions.receiver, "all");
    EXPECT_STREQ(wan.routingTable, "main");
    // The driver name has 20 characters and is cut to 15 without failing the line.
    EXPECT_STREQ(wan.kind.kindName, "e1000-very-long");
    EXPECT_EQ(std::string(wan.kind.kindName).size(), 15u) << wan.kind.kindName;
    EXPECT_EQ(wan.kind.busType, 3);
    // The location packs bus, slot and port as bus * 256 + slot * 8 + port: 1 * 256 + 3 * 8 + 1 =
    // 281, which is 0x119.
    EXPECT_EQ(Find("wan")->body.pciLocation, 0x119u);
    CfgIfaceRec dmz = Rec(2);
    EXPECT_EQ(dmz.mtu, 0u);
    // The word auto is exported as an empty string, for the media as well as for the duplex mode.
    EXPECT_STREQ(dmz.kind.duplex, "");
    EXPECT_STREQ(dmz.kind.media, "");
}

TEST_F(CfgIfacesTest, AnUnknownRoutingTableFailsAtFinish) {
    // The line itself is well formed and the text defines no table called isp, so the failure
    // comes from resolving the name and not from reading the line.
    auto parsed = Ifaces("wan PBR isp BUILTIN { } 10.0.0.2 10.0.0.255\r\n");
    EXPECT_EQ(parsed.ok, 0);
    EXPECT_NE(parsed.output.find("(S2521)"), std::string::npos) << parsed.output;
    EXPECT_NE(parsed.output.find("Unknown routing table \"isp\" specified for iface \"wan\""),
              std::string::npos);
}

TEST_F(CfgIfacesTest, ADhcpClientDefinesItsPlaceholderObjects) {
    // AUTONAMES derives the three object names from the interface name, here ip_wan, br_wan and
    // wannet. In the ext line, PREFLEASE is accepted as a short form of PREFLEASETIME, but
    // PREFLEAS is one letter too short and counts as unknown.
    auto parsed = Ifaces("wan DHCPCLIENT { ENABLED yes AUTONAMES yes PREFLEASETIME 30 "
                         "DISALLOW_IP_CONFLICTS no } BUILTIN { } 0.0.0.0 0.0.0.0\r\n"
                         "ext DHCPCLIENT { PREFLEASE 0 ALLOW_NET_COLLISIONS yes PREFLEAS 5 } "
                         "BUILTIN { } 10.9.0.1 10.9.0.255\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    for (const char* name : {"ip_wan", "br_wan", "wannet"}) EXPECT_NE(Cfg_FindNetObject(name), nullptr) << name;
    CfgIfaceRec wan = Rec(1);
    EXPECT_EQ(wan.dhcpClient.enabled, 1);
    EXPECT_STREQ(wan.dhcpClient.ipName, "ip_wan");
    EXPECT_STREQ(wan.dhcpClient.netName, "wannet");
    EXPECT_EQ(wan.dhcpClient.prefLeaseTime, 30);
    EXPECT_EQ(wan.dhcpClient.refuseIpConflicts, 0);
    // The wan block says nothing about net collisions, so this is the default: refuse them.
    EXPECT_EQ(wan.dhcpClient.refuseNetConflicts, 1);
    // The configuration and the exported record count minutes, the stored client counts seconds:
    // 30 * 60 = 1800.
    EXPECT_EQ(static_cast<const CfgDhcpClient*>(Find("wan")->header.dhcpClient)->prefLeaseTime, 1800u);
    // PREFLEASE 0 is PREFLEASETIME: below the minimum lease time it warns and takes the minimum.
    EXPECT_NE(parsed.output.find("(S312) line 3"), std::string::npos) << parsed.output;
    EXPECT_NE(parsed.output.find("Preferred lease time (0s) is lower then the minimum allowed lease "
                                 "time (60s)"),
              std::string::npos);
    // An unknown parameter only warns. The 5 behind it is not taken as a lease time, as the value
    // checked below comes from the PREFLEASE 0 before it.
    EXPECT_NE(parsed.output.find("(S342) line 3"), std::string::npos);
    EXPECT_NE(parsed.output.find("Unknown DHCPCLIENT parameter \"PREFLEAS\""), std::string::npos);
    CfgIfaceRec ext = Rec(2);
    // The minimum of 60 seconds is exported as 1 minute.
    EXPECT_EQ(ext.dhcpClient.prefLeaseTime, 1);
    Cfg_Cleanup();
    // Minutes that do not fit as seconds saturate instead of wrapping.
    ASSERT_EQ(Ifaces("big DHCPCLIENT { PREFLEASETIME 100000000 } BUILTIN { } 10.8.0.1 10.8.0.255\r\n").ok, 1);
    // 100000000 minutes are 6000000000 seconds, more than the 4294967295 that 32 bits hold.
    // Wrapping would have left 1705032704, a plausible but wrong time.
    EXPECT_EQ(static_cast<const CfgDhcpClient*>(Find("big")->header.dhcpClient)->prefLeaseTime, 0xFFFFFFFFu);
    // Rec returned a copy, so this number can still be read after the cleanup. The field has the
    // opposite sense of the option: ALLOW_NET_COLLISIONS yes turns refusing off.
    EXPECT_EQ(ext.dhcpClient.refuseNetConflicts, 0);
}

TEST_F(CfgIfacesTest, HighAvailabilityBlocks) {
    // The three ways an interface can appear in a cluster: lan gives slave and shared blocks, wan
    // gives neither, and tun opts out with NOCHB. The slave block of lan is what puts HA in use
    // for the lines after it.
    auto parsed = Ifaces("lan BUILTIN { } 10.0.0.1 slave { BUILTIN { DRIVER \"x\" } 10.0.0.2 } "
                         "shared { ip 10.0.0.3 } 10.0.0.255\r\n"
                         "wan BUILTIN { } 10.1.0.1 10.1.0.255\r\n"
                         "tun GRE { REMOTEIP 10.5.0.1 } 10.2.0.1 NOCHB 10.2.0.255\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(Cfg_HaInUse(), 1);
    CfgIfaceRec lan = Rec(1);
    EXPECT_STREQ(lan.slaveIp, "10.0.0.2");
    EXPECT_STREQ(lan.sharedIp, "10.0.0.3");
    EXPECT_EQ(lan.slaveKind.type, 4);
    EXPECT_STREQ(lan.slaveKind.kindName, "x");
    // The slave block was consumed by lan.
    CfgIfaceRec wan = Rec(2);
    EXPECT_EQ(wan.slaveKind.type, 0);
    EXPECT_NE(parsed.output.find("Cfg Warning (S4516) line 3 section 'IFACES':\r\n  - Shared HA IP "
                                 "address not set"),
              std::string::npos)
        << parsed.output;
    CfgIfaceRec tun = Rec(3);
    // With NOCHB the shared and the slave address both fall back to the interface's own address,
    // and flag 1 records the choice.
    EXPECT_STREQ(tun.sharedIp, "10.2.0.1");
    EXPECT_STREQ(tun.slaveIp, "10.2.0.1");
    EXPECT_EQ(tun.flags, 1);
    EXPECT_STREQ(tun.kind.kindName, "gre");
    EXPECT_STREQ(tun.kind.greRemoteIp, "10.5.0.1");
    // Without an interface named sync the section warning comes once, at Finish.
    size_t first = parsed.output.find("(S2439)");
    ASSERT_NE(first, std::string::npos) << parsed.output;
    // Searching again from one character past the first hit proves that there is no second
    // warning.
    EXPECT_EQ(parsed.output.find("(S2439)", first + 1), std::string::npos);
    Cfg_Cleanup();
    // The next parse starts without the HA flag.
    ASSERT_EQ(Ifaces("lan BUILTIN { } 10.0.0.1 10.0.0.255\r\n").ok, 1);
    EXPECT_EQ(Cfg_HaInUse(), 0);
}

TEST_F(CfgIfacesTest, PppoeOnAnHaClusterWarnsOnItsOwnLine) {
    const std::string pppoe = "ext PPPOE { PHYSIFACE wan AUTHTYPE NOAUTH } 0.0.0.0 0.0.0.0\r\n";
    const std::string text =
        "Cfg Warning (S4581) line 4 section 'IFACES':\r\n  - PPPoE does not work on HA clusters - "
        "no tunnel will be established for the shared IP address.";
    // The HA flag comes from an earlier line's slave block; a PPPoE line after it warns.
    auto parsed = Ifaces("sync BUILTIN { } 10.9.0.1 slave { BUILTIN { } 10.9.0.2 } shared { ip 10.9.0.3 } "
                         "10.9.0.255\r\n"
                         "wan BUILTIN { } 10.1.0.1 shared { ip 10.1.0.3 } 10.1.0.255\r\n" +
                         pppoe);
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_NE(parsed.output.find(text), std::string::npos) << parsed.output;
    EXPECT_EQ(parsed.output.find("(S4581)", parsed.output.find("(S4581)") + 1), std::string::npos);
    Cfg_Cleanup();
    // Without HA the same interface is quiet.
    parsed = Ifaces("wan BUILTIN { } 10.1.0.1 10.1.0.255\r\n" + pppoe);
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(parsed.output.find("(S4581)"), std::string::npos) << parsed.output;
}

TEST_F(CfgIfacesTest, CommentsGoToTheNextInterfaceOnly) {
    ASSERT_EQ(Ifaces("# uplink\r\nwan BUILTIN { } 10.1.0.1 10.1.0.255\r\n"
                     "lan BUILTIN { } 10.0.0.1 10.0.0.255\r\n").ok,
              1);
    ASSERT_NE(Find("wan")->header.comment, nullptr);
    // The stored comment has lost its leading # and the space after it.
    EXPECT_STREQ(Find("wan")->header.comment, "uplink");
    EXPECT_EQ(Find("lan")->header.comment, nullptr);
}

TEST_F(CfgIfacesTest, AttachMethods) {
    // Positions follow the lines after the core: lan is 1, l1 is 2, l2 is 3, n1 is 4 and s1 is 5.
    // The words COLOR red in the last block do not stop the parse.
    ASSERT_EQ(Ifaces("lan BUILTIN { } 10.0.0.1 10.0.0.255\r\n"
                     "l1 LOOP lan 10.3.0.1 10.3.0.255\r\n"
                     "l2 LOOPBACK lan 10.4.0.1 10.4.0.255\r\n"
                     "n1 SINK 10.6.0.1 10.6.0.255\r\n"
                     "s1 SHIMADAPTER { DRIVER \"shim\" COLOR red } 10.7.0.1 10.7.0.255\r\n").ok,
              1);
    EXPECT_EQ(Rec(2).kind.type, 2);
    EXPECT_STREQ(Rec(2).kind.physIface, "lan");
    EXPECT_STREQ(Rec(3).kind.kindName, "loopback");
    // SINK reports the same kind name as the core interface.
    EXPECT_STREQ(Rec(4).kind.kindName, "null");
    EXPECT_STREQ(Rec(5).kind.kindName, "shim");
    EXPECT_EQ(Rec(5).kind.type, 5);
}

TEST_F(CfgIfacesTest, BadLinesFailWithTheirCheckSite) {
    // Several cases share one message, such as "Unexpected end of line" from 3968, 4340 and 4476,
    // so the site number is what tells the checks apart. The IRQ cases 1 and 16 sit just outside
    // the legal range 2 to 15. The core case fails because the built-in interface already holds
    // that name.
    const struct {
        const char* line;
        int site;
        const char* message;
    } cases[] = {
        {"lan", 3968, "Unexpected end of line"},
        {"lan LOO lan 10.0.0.1 10.0.0.255", 2224, "Unknown interface attach method"},
        {"lan BUILTIN { IRQ 1 } 10.0.0.1 10.0.0.255", 1207, "Invalid IRQ num, legal values: 2-15"},
        {"lan BUILTIN { IRQ 16 } 10.0.0.1 10.0.0.255", 1207, "Invalid IRQ num, legal values: 2-15"},
        {"lan BUILTIN { TYPE \"VME\" } 10.0.0.1 10.0.0.255", 1201, "Unknown interface bus type"},
        {"lan BUILTIN { RECVMCAST maybe } 10.0.0.1 10.0.0.255", 1257,
         "Expected Multicast Receive Mode of type AUTO, OFF or ON."},
        {"lan BUILTIN 10.0.0.1 10.0.0.255", 1174, "Expected braced section"},
        {"lan GRE { LOCALIP 10.0.0.9 } 10.0.0.1 10.0.0.255", 1951, "REMOTEIP must be specified"},
        {"lan DHCPCLIENT { } DHCPCLIENT { } BUILTIN { } 10.0.0.1 10.0.0.255", 3979,
         "Double DHCPCLIENT blocks?"},
        {"lan BUILTIN { } 10.0.0.1 NOCHB", 4476, "Unexpected end of line"},
        {"lan BUILTIN { } 10.0.0.1", 4340, "Unexpected end of line"},
        {"lan BUILTIN { } nowhere 10.0.0.255", 4333, "Expected IP address"},
        {"lan BUILTIN { } 10.0.0.1 shared { mac 1 } 10.0.0.255", 4427,
         "Unknown argument in iface 'shared' subsection"},
        {"lan BUILTIN { } 10.0.0.1 10.0.0.x", 4445, "Expected IP address"},
        {"lan MTU x BUILTIN { } 10.0.0.1 10.0.0.255", 3988, "Expected numerical value"},
        {"core BUILTIN { } 10.0.0.1 10.0.0.255", 880, "Name collides with previously defined interface name"},
        {"lan PPPOE { } 10.0.0.1 10.0.0.255", 1428, "Missing PHYSIFACE parameter for PPPoE interface"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto parsed = Ifaces(std::string(c.line) + "\r\n");
        EXPECT_EQ(parsed.ok, 0);
        // Errors print no colon after the section name, whereas warnings do, so this text cannot
        // match a warning.
        EXPECT_NE(parsed.output.find("CFG ERROR (S" + std::to_string(c.site) +
                                     ") line 2 section 'IFACES'\r\n  - " + c.message),
                  std::string::npos)
            << parsed.output;
        // TearDown runs only once, after the whole loop, so each case has to clear the state for
        // the next one.
        Cfg_Cleanup();
    }
}

TEST_F(CfgIfacesTest, AnAddressRoutedAlreadyGetsNoSecondCoreRoute) {
    // Both interfaces are accepted although they share an address; only the route is not repeated.
    ASSERT_EQ(Ifaces("a BUILTIN { } 10.0.0.1 10.0.0.255\r\nb BUILTIN { } 10.0.0.1 10.0.0.255\r\n").ok, 1);
    int routes = 0;
    // The core adds no route either, so the single entry belongs to the address shared by a and b.
    for (const CfgRouteRecord* r = Cfg_MainRouteTable()->routes; r; r = r->next) ++routes;
    EXPECT_EQ(routes, 1);
}

TEST_F(CfgIfacesTest, UnknownBlockWordsWarnWithTheirFirstTwentyCharacters) {
    auto parsed = Ifaces("lan BUILTIN { COLOURFULLY-LONG-UNKNOWN-WORD } 10.0.0.1 10.0.0.255\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // COLOURFULLY-LONG-UNK is exactly 20 characters, and the closing quote in the expected text
    // proves that the word is cut there.
    EXPECT_NE(parsed.output.find("(S1270) line 2 section 'IFACES':\r\n  - Unknown BUILTIN parameter "
                                 "\"COLOURFULLY-LONG-UNK\"\r\n"),
              std::string::npos)
        << parsed.output;
}

TEST(CfgIfaceStoreTest, InterfacesRegisteredBeforeTheCoreGetNoCoreRoute) {
    // No parser and no fixture here, so the test sets up the routes, the interface table and the
    // stores itself and releases them in reverse order at the end. Nothing has registered a core
    // interface at this point.
    ASSERT_EQ(Cfg_RoutesInit(), 1);
    Cfg_IfaceTableInit();
    ASSERT_EQ(Cfg_InitIfaceStores(), 1);
    ASSERT_EQ(Cfg_CoreIface(), nullptr);
    // Zeroing both structures leaves the unset fields empty, so the name, address and kind are all
    // that describe this interface.
    CfgIfaceHeader header{};
    std::snprintf(header.name, sizeof header.name, "early");
    header.address = inet_addr("10.0.0.1");
    CfgIfaceBody body{};
    body.kind = CfgAttach_Builtin;
    ASSERT_NE(Cfg_AddIface(&header, &body), nullptr);
    // A core route points at the core interface. Without one the interface is still added, and the
    // table stays empty.
    EXPECT_EQ(Cfg_MainRouteTable()->routes, nullptr);
    Cfg_FreeIfaceStores();
    Cfg_IfaceTableFree();
    Cfg_RoutesFree();
}

}  // namespace
