// The shared fixture data/sample.cfg: every section the parser reads, as a gateway writes
// them. Each section adds its expectations here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/sections/CfgAlgs.h"
#include "cfgparser/sections/CfgIfaceTable.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgSchedules.h"
#include "cfgparser/settings/CfgSettings.h"
#include "tests/support/TestSupport.h"

namespace {

// Parses one sample configuration from start to end and checks what the accessors then report for
// it. For each test SetUp reads the text and runs the parser once, the body asks the Cfg_Get and
// Cfg_Find functions for counts and records, and TearDown clears the parser. The accessors take no
// parser handle, so the parsed configuration is shared global state that must be filled before a
// body starts and cleared before the next parse. Records are found by position, so an entry
// inserted into the sample moves the indices used here. Where a count is asserted, it guards the
// reads by index below it.
class CfgSampleTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the body but still run TearDown, so Cfg_Cleanup
    // also has to cope with a parse that never took place.
    void SetUp() override {
        text_ = fltest::ReadFile(fltest::SourceDir() + "/tests/cfgparser/data/sample.cfg");
        ASSERT_FALSE(text_.empty());
        parsed_ = cfgtest::Parse(text_);
    }
    // Runs after a failed body as well, so the entries of one test cannot be counted by the next
    // one in the same process.
    void TearDown() override { Cfg_Cleanup(); }

    // Being a member, it is constructed before SetUp calls the parser and destroyed after
    // TearDown. As a local of SetUp it would be gone before the bodies call the accessors.
    cfgtest::TargetPreset target_{cfgtest::kSampleVersion, cfgtest::kSampleModules};
    std::string text_;
    cfgtest::Parsed parsed_{};
};

TEST_F(CfgSampleTest, ParsesWithoutAWord) {
    EXPECT_EQ(parsed_.ok, 1);
    // A warning leaves ok at 1, so it is the empty output that keeps the sample free of warnings.
    EXPECT_EQ(parsed_.output, "");
}

TEST_F(CfgSampleTest, SettingsAreReadIntoTheirGroups) {
    ASSERT_EQ(parsed_.ok, 1);
    // The call fills the caller's array, 64 slots at most, and returns how many names it wrote.
    // The comparison covers the order of the 20 groups too, so moving a group breaks it just as a
    // missing one does.
    const char* names[64];
    uint32_t n = Cfg_GetSettingsGroups(names, nullptr, 64);
    EXPECT_EQ(std::vector<std::string>(names, names + n),
              (std::vector<std::string>{"IP", "TCP", "ICMP", "ARP", "State", "ConnTimeouts",
                                        "LengthLim", "Frag", "VLAN", "SNMP", "DHCPClient",
                                        "DHCPRelay", "DHCPServer", "IPsec", "Log", "RemoteAdmin",
                                        "HwPerformance", "IfaceMon", "Misc", "Unknown"}));
    const struct {
        CfgSettingIndex setting;
        int32_t value;
    } values[] = {
        {CfgSetting_TTLMin, 5},           {CfgSetting_DefaultTTL, 64},
        {CfgSetting_Block0Net, 2},        {CfgSetting_LogNonIP4, 0},
        {CfgSetting_TCPMSSMax, 1400},     {CfgSetting_TCPMSSVPNMax, 1300},
        {CfgSetting_MaxConnections, 65536}, {CfgSetting_ARPExpire, 1200},
        {CfgSetting_UnknownVLANTags, 0},  {CfgSetting_SNMPifAlias, 2},
        {CfgSetting_DHCP_MinimumLeaseTime, 120}, {CfgSetting_DHCPServer_SaveLeasePolicy, 2},
        {CfgSetting_IPsecMaxTunnels, 200}, {CfgSetting_IPsecDPDKeepTime, 4},
        {CfgSetting_Ringsize_e1000_tx, 512},
    };
    // The setting's enum value is also its index in kCfgSettingDefs, which supplies the name for a
    // failure message. isSet is checked beside the value because a number alone would not tell an
    // assignment in the sample from a slot that already held the same number.
    for (const auto& v : values) {
        EXPECT_EQ(Cfg_SettingValue(v.setting), v.value) << kCfgSettingDefs[v.setting].name;
        EXPECT_EQ(Cfg_SettingSlot(v.setting)->isSet, 1) << kCfgSettingDefs[v.setting].name;
    }
    // The inner quotation marks belong to the value, so the reader has to keep them when it takes
    // the text out of the line.
    EXPECT_STREQ(Cfg_SettingText(CfgSetting_SNMPSysName), "gw-sample \"north\"");
    // A setting the parser has no definition for is not dropped: its name and text are kept under
    // the group Unknown. The list is given back at the end, after the last use of the view read
    // from its entry.
    CfgSettingsList* unknown = Cfg_GetSettingsList("Unknown");
    ASSERT_NE(unknown, nullptr);
    ASSERT_EQ(unknown->count, 1u);
    CfgSettingView v = CfgSettingDesc_Read(unknown->entries);
    EXPECT_STREQ(v.name, "LegacyTuning");
    EXPECT_STREQ(v.text, "on fast");
    Cfg_FreeSettingsList(unknown);
}

TEST_F(CfgSampleTest, NetworkObjectsOfAllThreeSections) {
    ASSERT_EQ(parsed_.ok, 1);
    const struct {
        const char* name;
        const char* address;
        const char* userAuth;
        int32_t disabled;
    } objects[] = {
        {"gw-web", "10.0.1.10", "", 0},
        {"lan-net", "10.0.1.0/24", "", 0},
        {"dmz-range", "10.0.2.10 - 10.0.2.20", "", 0},
        {"servers", "gw-web, 10.0.2.5, dmz-range", "", 0},
        {"lan-clients", "lan-net, -10.0.1.1", "", 0},
        {"web-hosts", "gw-*", "", 0},
        {"admins-net", "10.0.3.0/24", "admins, operators ", 0},
        {"old-net", "192.168.0.0/255.255.0.0", "", 1},
        {"syslog-host", "10.0.5.1", "", 0},
        {"mgmt-net", "10.0.6.0/255.255.255.0", "", 0},
        // placeholders of the DHCP client on wan, defined by IFACES
        {"ip_wan", "", "", 0},
        {"br_wan", "", "", 0},
        {"wannet", "", "", 0},
    };
    // Fatal on purpose: with a different count the loop would compare shifted rows or ask for an
    // index past the end.
    ASSERT_EQ(Cfg_GetNetObjectCount(), std::size(objects));
    CfgOrigin origin;
    CfgNetObjectRec rec;
    for (uint32_t i = 0; i < std::size(objects); ++i) {
        ASSERT_EQ(Cfg_GetNetObject(&origin, &rec, i), 1);
        EXPECT_STREQ(rec.name, objects[i].name);
        EXPECT_STREQ(rec.address, objects[i].address);
        EXPECT_STREQ(rec.userAuth, objects[i].userAuth);
        // The disabled mark is read from the origin that the same call filled, not from the
        // record.
        EXPECT_EQ(origin.disabled, objects[i].disabled);
    }
}

TEST_F(CfgSampleTest, LogReceiversWithFiltersAndAGroup) {
    ASSERT_EQ(parsed_.ok, 1);
    ASSERT_EQ(Cfg_GetLogReceiverCount(), 5u);
    // The filters and members columns hold counts. The row named both is a group: it has two
    // members, while its port is 0 and its address is empty.
    const struct {
        int32_t kind;
        const char* name;
        uint16_t port;
        const char* address;
        const char* facility;
        uint32_t filters;
        uint32_t members;
    } receivers[] = {
        {2, "syslog1", 5514, "syslog-host", "local3", 0, 0}, {1, "fwlog1", 999, "10.0.5.2", "", 2, 0},
        {4, "alarm1", 162, "10.0.5.3", "", 0, 0},             {8, "both", 0, "", "", 0, 2},
        {2, "Loghost_1", 514, "10.0.5.4", "mail", 0, 0},
    };
    CfgOrigin origin;
    CfgLogReceiverRec rec;
    for (uint32_t i = 0; i < std::size(receivers); ++i) {
        ASSERT_EQ(Cfg_GetLogReceiver(&origin, &rec, i), 1);
        EXPECT_EQ(rec.kind, receivers[i].kind);
        EXPECT_STREQ(rec.name, receivers[i].name);
        EXPECT_EQ(rec.port, receivers[i].port);
        EXPECT_STREQ(rec.address, receivers[i].address);
        EXPECT_STREQ(rec.facility, receivers[i].facility);
        uint32_t filters = 0;
        // The record carries no filter count, so the linked list is walked through next until
        // null. For fwlog1 that gives 2, and for the other receivers the list is empty.
        for (const CfgLogIdFilter* f = rec.messageFilters; f; f = f->next) ++filters;
        EXPECT_EQ(filters, receivers[i].filters) << rec.name;
        EXPECT_EQ(rec.memberCount, receivers[i].members);
        // Called after the last look at the filter list and before the next round fills rec again.
        Cfg_FreeLogReceiver(&rec);
    }
    ASSERT_EQ(Cfg_GetLogReceiver(&origin, &rec, 1), 1);
    // Receiver 1 is the row with two filters, so there is one next to follow. The chain keeps a
    // fixed order, 200000 before 300017, and the comment belongs to the second filter.
    EXPECT_EQ(rec.messageFilters->id, 200000u);
    EXPECT_EQ(rec.messageFilters->next->id, 300017u);
    EXPECT_STREQ(rec.messageFilters->next->comment, "dropped packets");
    EXPECT_STREQ(rec.routingTable, "main");
    ASSERT_EQ(Cfg_GetLogReceiver(&origin, &rec, 2), 1);
    EXPECT_STREQ(rec.community, "sample-community");
    EXPECT_EQ(rec.repeat, 2u);
}

TEST_F(CfgSampleTest, SchedulesAndAlgDefinitions) {
    ASSERT_EQ(parsed_.ok, 1);
    ASSERT_EQ(Cfg_GetScheduleCount(), 3u);  // the third is the WHITELIST entry's inline one
    CfgOrigin origin;
    CfgScheduleRec office;
    ASSERT_EQ(Cfg_GetSchedule(&origin, &office, 0), 1);
    EXPECT_STREQ(office.name, "Office");
    // Days count from Monday as 0, so this is Tuesday, with two ranges that stay apart because
    // there is a gap between them.
    EXPECT_EQ(office.days[1].count, 2u);
    EXPECT_EQ(office.days[2].count, 1u);  // 8-12 and 12-17 touch
    // Times are minutes after midnight: 17 * 60 = 1020. The range that began as 8-12 has taken
    // over the end of 12-17.
    EXPECT_EQ(office.days[2].ranges[0].end, 1020);
    CfgScheduleRec night;
    ASSERT_EQ(Cfg_GetSchedule(&origin, &night, 1), 1);
    // Every successful look-up refills origin, so this reads the mark of the schedule at index 1
    // and has to stand before the next call that takes origin.
    EXPECT_EQ(origin.disabled, 1);
    EXPECT_EQ(night.stop.year, 2026);
    // Index 6 is Sunday, and 24 * 60 = 1440 is the end of the day; a range may therefore end at
    // 1440, one past the last minute, 1439.
    EXPECT_EQ(night.days[6].ranges[0].end, 1440);
    // Compares pointers: the look-up by name has to return the stored entry itself, not a copy.
    // The schedule is disabled and is found all the same.
    EXPECT_EQ(Cfg_FindSchedule("night"), Cfg_ScheduleAt(1));

    ASSERT_EQ(Cfg_GetAlgCount(), 1u);
    CfgAlgRec ftp;
    ASSERT_EQ(Cfg_GetAlg(&origin, &ftp, 0), 1);
    EXPECT_STREQ(ftp.name, "ftp-inbound");
    EXPECT_STREQ(ftp.type, "FTP");
    // The body of the definition is kept as raw text. Line ends stay CRLF, and the comment line
    // and the REM line are still in it, so whoever uses the settings has to deal with both.
    EXPECT_STREQ(ftp.settings,
                 "ALLOW_SERVER_PASSIVE yes\r\n# no site commands\r\nREM ALLOW_SITE_EXEC no\r\n");
    // The stored name is ftp-inbound, so this passes only if the look-up ignores case.
    EXPECT_EQ(Cfg_FindAlg("FTP-INBOUND"), 1);
}

TEST_F(CfgSampleTest, IpsecProposalsIdentitiesAndAuthentications) {
    ASSERT_EQ(parsed_.ok, 1);
    CfgOrigin origin;
    CfgProposalListRec list;
    ASSERT_EQ(Cfg_GetIkeProposalListCount(), 1u);
    ASSERT_EQ(Cfg_GetIkeProposalList(&origin, &list, 0), 1);
    EXPECT_STREQ(list.name, "ike-list");
    // With flags of 0 or 1 the sum reaches 2 just when both algorithms are switched on.
    EXPECT_EQ(list.aes + list.sha1, 2);
    EXPECT_EQ(list.lifeSeconds, 28800u);
    ASSERT_EQ(Cfg_GetIpsecProposalListCount(), 1u);
    // The same record type serves IKE and IPsec lists, and list is reused here. From this call on
    // it describes ipsec-list, so checks on ike-list have to stay above.
    ASSERT_EQ(Cfg_GetIpsecProposalList(&origin, &list, 0), 1);
    EXPECT_STREQ(list.name, "ipsec-list");
    EXPECT_EQ(list.aesKeys.minimum, 128u);
    EXPECT_EQ(list.aesKeys.maximum, 256u);
    EXPECT_EQ(list.sha1, 1);
    EXPECT_EQ(list.mode, 2);
    EXPECT_EQ(list.lifeSeconds, 3600u);

    ASSERT_EQ(Cfg_GetIdListCount(), 1u);
    CfgIdRec id;
    ASSERT_EQ(Cfg_GetIdCount("peers"), 1u);
    // Identities have no index of their own across lists; they are reached by the name of the list
    // and a position inside it.
    ASSERT_EQ(Cfg_GetId(&origin, &id, "peers", 0), 1);
    EXPECT_EQ(id.type, 2);
    EXPECT_STREQ(id.value, "peer@example.com");

    CfgPskRec psk;
    ASSERT_EQ(Cfg_GetPskCount(), 1u);
    ASSERT_EQ(Cfg_GetPsk(&origin, &psk, 0), 1);
    EXPECT_STREQ(psk.name, "psk1");
    EXPECT_STREQ(psk.key, "sample-psk-secret");

    CfgLdapRec ldap;
    ASSERT_EQ(Cfg_GetLdapCount(), 1u);
    ASSERT_EQ(Cfg_GetLdap(&origin, &ldap, 0), 1);
    EXPECT_STREQ(ldap.server, "10.0.1.10");
    EXPECT_EQ(ldap.port, 389);
    EXPECT_STREQ(ldap.bindName, "cn=reader");
    EXPECT_STREQ(ldap.password, "sample-ldap-pw");

    CfgCertRec cert;
    ASSERT_EQ(Cfg_GetCertCount(), 3u);  // two of IPSEC, one of CERTIFICATES
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(Cfg_GetCert(&origin, &cert, i), 1);
        EXPECT_EQ(cert.trusted, 1) << cert.name;
    }
    // After the loop cert still holds index 2, the last one read, so these two checks are about
    // the entry that came from CERTIFICATES.
    EXPECT_STREQ(cert.name, "web-cert");
    EXPECT_STREQ(cert.privKeyFile, "webui.key");
}

TEST_F(CfgSampleTest, IpsecTunnelsAndTheConfigModePool) {
    ASSERT_EQ(parsed_.ok, 1);
    ASSERT_EQ(Cfg_GetTunnelCount(), 2u);
    CfgOrigin origin;
    CfgTunnelRec t{};
    ASSERT_EQ(Cfg_GetTunnel(&origin, &t, 0), 1);
    EXPECT_STREQ(t.name, "vpn-branch");
    EXPECT_STREQ(t.localNet, "lan-net");
    EXPECT_STREQ(t.gateway, "198.51.100.7");
    EXPECT_EQ(t.keepalive, 1);
    EXPECT_EQ(t.natTraversal, 1);
    EXPECT_EQ(t.pfs, 1);
    EXPECT_EQ(t.pfsGroup, 2);
    // The two tunnels cover both kinds of authentication in the sample: kind 0 names a pre-shared
    // key entry, while kind 1 below names a host certificate, root certificates and an identity
    // list.
    EXPECT_EQ(t.auth.kind, 0);
    EXPECT_STREQ(t.auth.entryName, "psk1");
    EXPECT_STREQ(t.auth.localIdValue, "10.0.1.10");
    EXPECT_STREQ(t.routingTable, "isp");
    // Takes the authentication part, not the whole tunnel. It comes after the last read of t.auth
    // and before t is filled again, since the next look-up would overwrite the pointers kept
    // there.
    Cfg_FreeTunnel(&t.auth);
    ASSERT_EQ(Cfg_GetTunnel(&origin, &t, 1), 1);
    EXPECT_STREQ(t.name, "vpn-roam");
    EXPECT_EQ(t.gatewayByDns, 1);
    EXPECT_STREQ(t.gatewayDns, "gw.example.net");
    // With the gateway given by DNS name, the address field is a null pointer and not empty text.
    // Code that prints or copies it has to test gatewayByDns or the pointer first.
    EXPECT_EQ(t.gateway, nullptr);
    EXPECT_EQ(t.xauth, 1);
    EXPECT_EQ(t.configMode, 1);
    EXPECT_EQ(t.mtu, 1400u);
    EXPECT_EQ(t.keepalive, 2);
    EXPECT_STREQ(t.keepaliveDest, "172.17.0.1");
    EXPECT_EQ(t.auth.kind, 1);
    EXPECT_STREQ(t.auth.hostCert, "ipsec-gw");
    EXPECT_STREQ(t.auth.idList, "peers");
    // Fatal, because rootCerts[0] may be read only when there is at least one certificate.
    ASSERT_EQ(t.auth.rootCertCount, 1u);
    EXPECT_STREQ(t.auth.rootCerts[0], "ipsec-ca");
    Cfg_FreeTunnel(&t.auth);

    CfgConfigModePoolRec pool;
    // There is no index argument: the configuration has a single pool, and the return value tells
    // whether it is present.
    ASSERT_EQ(Cfg_GetConfigModePool(&origin, &pool), 1);
    EXPECT_STREQ(pool.pool, "172.17.0.0/24");
    EXPECT_STREQ(pool.netmask, "255.255.255.0");
    EXPECT_STREQ(pool.dnsServer, "10.0.1.10");
}

TEST_F(CfgSampleTest, UserAuthenticationServersDatabasesAndRules) {
    ASSERT_EQ(parsed_.ok, 1);
    CfgOrigin origin;
    CfgAuthServerRec server;
    ASSERT_EQ(Cfg_GetAuthServerCount(), 2u);
    ASSERT_EQ(Cfg_GetAuthServer(&origin, &server, 0), 1);
    // Holds the name of a network object and not its address, so the parser leaves resolving it to
    // the user of the record.
    EXPECT_STREQ(server.address, "gw-web");
    EXPECT_EQ(server.port, 1645);
    EXPECT_STREQ(server.secret, "sample-radius-secret");
    CfgAcctServerRec acct;
    ASSERT_EQ(Cfg_GetAcctServer(&origin, &acct, 0), 1);
    EXPECT_EQ(acct.port, 1813);

    ASSERT_EQ(Cfg_GetUserDbCount(), 2u);
    ASSERT_EQ(Cfg_GetUserCount("staff"), 2u);
    CfgUserRec user;
    // The database is asked for as Staff here and as staff above, so database names have to match
    // without regard to case.
    ASSERT_EQ(Cfg_GetUser(&origin, &user, "Staff", 1), 1);
    EXPECT_STREQ(user.name, "bob");
    EXPECT_STREQ(user.routeNet, "10.0.9.0/24");

    ASSERT_EQ(Cfg_GetAuthRuleCount(), 6u);
    // One row per rule in index order. The three rows with authSource 1 are the ones that name
    // RADIUS servers; in the others that text is empty. Several servers stay one comma-separated
    // text, as in "radius1,radius2".
    const struct {
        int32_t agent, authSource;
        const char* radius;
        const char* acct;
        int32_t multipleLogins;
    } expected[] = {{0, 2, "", "acct1", 1},          {2, 1, "radius1,radius2", "", 0}, {1, 1, "radius1", "", 1},
                    {4, 1, "radius2", "", 1},        {3, 2, "", "", 0},                {0, 0, "", "", 0}};
    // Static storage keeps the record off the stack. Each look-up writes into the same record, so
    // a rule has to be checked before the next one is read.
    static CfgAuthRuleRec rule;
    for (uint32_t i = 0; i < 6; ++i) {
        ASSERT_EQ(Cfg_GetAuthRule(&origin, &rule, i), 1);
        EXPECT_EQ(rule.agent, expected[i].agent) << i;
        EXPECT_EQ(rule.authSource, expected[i].authSource) << i;
        EXPECT_STREQ(rule.radiusServers, expected[i].radius) << i;
        EXPECT_STREQ(rule.acctServers, expected[i].acct) << i;
        EXPECT_EQ(rule.multipleLogins, expected[i].multipleLogins) << i;
    }
    // origin still belongs to the last round, rule 5, which makes that the disabled rule. The
    // look-up on the next line replaces it, so the order of the two matters.
    EXPECT_EQ(origin.disabled, 1);
    ASSERT_EQ(Cfg_GetAuthRule(&origin, &rule, 1), 1);
    EXPECT_STREQ(rule.hostCert, "ipsec-gw");
    EXPECT_EQ(rule.radiusMethod, 1);
}

TEST_F(CfgSampleTest, InterfacesAndInterfaceGroups) {
    ASSERT_EQ(parsed_.ok, 1);
    ASSERT_EQ(Cfg_GetIfaceCount(), 9u);
    const struct {
        const char* name;
        const char* kindName;
        const char* ip;
        int32_t disabled;
    } ifaces[] = {
        {"core", "null", "", 0},          {"lan", "e1000", "10.0.1.1", 0},
        {"wan", "e1000", "0.0.0.0", 0},   {"dmz", "e100", "10.0.2.1", 0},
        {"tun-ho", "gre", "10.0.9.1", 0}, {"lo1", "loopback", "10.0.8.1", 0},
        {"old", "e100", "10.0.7.1", 1},  {"ext", "pppoe", "0.0.0.0", 0},
        {"vpnsrv", "pptpserver", "10.0.4.1", 0},
    };
    CfgOrigin origin;
    CfgIfaceRec rec;
    for (uint32_t i = 0; i < std::size(ifaces); ++i) {
        ASSERT_EQ(Cfg_GetIface(&origin, &rec, i), 1);
        EXPECT_STREQ(rec.name, ifaces[i].name);
        EXPECT_STREQ(rec.kind.kindName, ifaces[i].kindName);
        EXPECT_STREQ(rec.ip, ifaces[i].ip);
        EXPECT_EQ(origin.disabled, ifaces[i].disabled);
    }
    ASSERT_EQ(Cfg_GetIface(&origin, &rec, 2), 1);
    EXPECT_EQ(rec.mtu, 1480u);
    EXPECT_EQ(rec.log, 1);
    EXPECT_EQ(rec.dhcpClient.prefLeaseTime, 90);
    EXPECT_STREQ(rec.dhcpClient.ipName, "ip_wan");
    // The DHCP client on wan also defines network objects, so reading an interface adds to another
    // store. The full set, ip_wan, br_wan and wannet, is checked with the network objects.
    EXPECT_NE(Cfg_FindNetObject("wannet"), nullptr);
    ASSERT_EQ(Cfg_GetIface(&origin, &rec, 7), 1);
    EXPECT_STREQ(rec.kind.physIface, "wan");
    EXPECT_STREQ(rec.kind.password, "sample-pppoe-pw");
    // 31 is 1 + 2 + 4 + 8 + 16, a mask with its five lowest bits set.
    EXPECT_EQ(rec.kind.authTypes, 31u);
    ASSERT_EQ(Cfg_GetIface(&origin, &rec, 8), 1);
    EXPECT_STREQ(rec.kind.serverLocalIp, "10.0.2.1");
    EXPECT_STREQ(rec.kind.ipPool, "10.0.4.10-10.0.4.50");
    EXPECT_STREQ(rec.kind.srcIface, "wan");
    // This list has no space after its comma, while the group members below do. A change that
    // evened out separators would break one of the two.
    EXPECT_STREQ(rec.kind.proxyArp, "lan,dmz");
    EXPECT_EQ(rec.kind.serverMppe, 8);

    ASSERT_EQ(Cfg_GetIfaceGroupCount(), 2u);
    CfgIfaceGroupRec group;
    ASSERT_EQ(Cfg_GetIfaceGroup(&origin, &group, 0), 1);
    EXPECT_STREQ(group.name, "inside");
    EXPECT_EQ(group.flags, 1);
    EXPECT_STREQ(group.members, "lan, dmz");
    ASSERT_EQ(Cfg_GetIfaceGroup(&origin, &group, 1), 1);
    // The pattern stays unexpanded: the record holds tun-* and not tun-ho, the interface it would
    // match.
    EXPECT_STREQ(group.members, "tun-*, lo1");
}

TEST_F(CfgSampleTest, VlansRoutingTablesAndRoutes) {
    ASSERT_EQ(parsed_.ok, 1);
    CfgOrigin origin;
    CfgVlanRec vlan;
    ASSERT_EQ(Cfg_GetVlanCount(), 2u);
    ASSERT_EQ(Cfg_GetVlan(&origin, &vlan, 0), 1);
    EXPECT_STREQ(vlan.name, "guest");
    EXPECT_STREQ(vlan.parent, "lan");
    EXPECT_EQ(vlan.vlanId, 10);
    // A VLAN can also be found by name among the interfaces, although it is not one of the nine
    // that Cfg_GetIface lists. That entry supplies the comment.
    EXPECT_STREQ(Cfg_FindIface("guest", -1)->comment, "guest network");
    ASSERT_EQ(Cfg_GetVlan(&origin, &vlan, 1), 1);
    // Without an address the VLAN reports empty text, not a null pointer.
    EXPECT_STREQ(vlan.ip, "");
    EXPECT_STREQ(vlan.routingTable, "isp");

    ASSERT_EQ(Cfg_GetRouteTableCount(), 2u);
    CfgRouteTableRec table;
    ASSERT_EQ(Cfg_GetRouteTable(&origin, &table, 1), 1);
    EXPECT_STREQ(table.name, "isp");
    EXPECT_EQ(table.ordering, 1);
    // The empty name selects a route list of its own with three entries. Routes of a named table,
    // such as the single one of isp, are counted apart and are not part of these three.
    ASSERT_EQ(Cfg_GetRouteCount(""), 3u);
    CfgRouteRec route;
    ASSERT_EQ(Cfg_GetRoute(&origin, &route, "", 1), 1);
    EXPECT_STREQ(route.gateway, "192.0.2.1");
    EXPECT_EQ(route.metric, 10u);
    ASSERT_EQ(Cfg_GetRoute(&origin, &route, "", 2), 1);
    // monitor is a bit mask; two ways of monitoring are on together, so the expected value is 12.
    EXPECT_EQ(route.monitor, 4u | 8u);
    EXPECT_EQ(route.pingInterval, 5u);
    EXPECT_STREQ(route.proxyArp, "lan");
    // hosts is an array of pointers with hostCount valid entries, so the count has to be settled
    // before hosts[0] is followed.
    ASSERT_EQ(route.hostCount, 1u);
    EXPECT_STREQ(route.hosts[0]->host, "10.0.12.9");
    EXPECT_STREQ(route.hosts[0]->path, "/status");
    EXPECT_STREQ(route.hosts[0]->password, "sample-url-pw");
    ASSERT_EQ(Cfg_GetRouteCount("isp"), 1u);
    ASSERT_EQ(Cfg_GetRoute(&origin, &route, "isp", 0), 1);
    EXPECT_STREQ(route.gateway, "192.0.2.254");
}

TEST_F(CfgSampleTest, DynamicRoutingPolicies) {
    ASSERT_EQ(parsed_.ok, 1);
    ASSERT_EQ(Cfg_GetDynRoutingPolicyCount(), 2u);
    CfgOrigin origin;
    CfgDynRoutingPolicyRec policy;
    ASSERT_EQ(Cfg_GetDynRoutingPolicy(&origin, &policy, 0), 1);
    EXPECT_STREQ(policy.name, "DRPolicy_1");
    EXPECT_STREQ(policy.destNet, "lan-net");
    // The handle that came with the policy is the key to its nested actions. The next look-up
    // replaces it, so the counts of policy 0 have to be taken before policy 1 is read.
    EXPECT_EQ(Cfg_GetDrpAddRouteCount(policy.handle), 1u);
    EXPECT_EQ(Cfg_GetDrpExportOspfCount(policy.handle), 1u);
    ASSERT_EQ(Cfg_GetDynRoutingPolicy(&origin, &policy, 1), 1);
    EXPECT_STREQ(policy.name, "from-ospf");
    CfgDrpAddRouteRec add;
    // policy now describes from-ospf, so this reads the first route action of the second policy.
    ASSERT_EQ(Cfg_GetDrpAddRoute(&origin, &add, policy.handle, 0), 1);
    EXPECT_STREQ(add.table, "main");
    EXPECT_EQ(add.limitMetricHigh, 100u);
}

TEST_F(CfgSampleTest, ServicesAccessNatPoolsAndAddressLists) {
    ASSERT_EQ(parsed_.ok, 1);
    ASSERT_EQ(Cfg_GetServiceCount(), 6u);
    CfgOrigin origin;
    CfgServiceRec service;
    // Expected type of each service by index. Protocols stands twice because two entries of the
    // sample end up as the same type.
    const uint16_t types[] = {CfgService_Ports, CfgService_PortLists, CfgService_Icmp,
                              CfgService_Protocols, CfgService_Protocols, CfgService_Group};
    for (uint32_t i = 0; i < 6; ++i) {
        ASSERT_EQ(Cfg_GetService(&origin, &service, i), 1);
        EXPECT_EQ(service.definition->type, types[i]) << service.name;
    }
    ASSERT_EQ(Cfg_GetService(&origin, &service, 0), 1);
    EXPECT_STREQ(service.definition->alg, "ftp-inbound");
    EXPECT_EQ(service.definition->algMaxSessions, 100u);
    ASSERT_EQ(Cfg_GetService(&origin, &service, 5), 1);
    // The definition hangs off the record as a pointer, and for a group it carries the number of
    // members, three here.
    EXPECT_EQ(service.definition->memberCount, 3u);

    ASSERT_EQ(Cfg_GetAccessCount(), 3u);
    CfgAccessRec access;
    ASSERT_EQ(Cfg_GetAccess(&origin, &access, 1), 1);
    EXPECT_STREQ(access.action, "Expect");
    EXPECT_STREQ(access.iface, "dmz");
    EXPECT_STREQ(access.network, "dmz-range");
    EXPECT_STREQ(access.logOptions.receiver, "all");

    ASSERT_EQ(Cfg_GetNatPoolCount(), 2u);
    CfgNatPoolRec pool;
    ASSERT_EQ(Cfg_GetNatPool(&origin, &pool, 0), 1);
    // 0x48 is 0x40 | 0x08, two bits set at once; testing for equality also fails if a further bit
    // appears.
    EXPECT_EQ(pool.flags, 0x48);
    EXPECT_STREQ(pool.proxyArp, "wan");
    ASSERT_EQ(Cfg_GetNatPool(&origin, &pool, 1), 1);
    EXPECT_STREQ(pool.ipPoolName, "dhcp-pool");

    ASSERT_EQ(Cfg_GetBlacklistCount(), 2u);
    CfgListEntryRec entry;
    ASSERT_EQ(Cfg_GetBlacklist(&origin, &entry, 0), 1);
    EXPECT_EQ(entry.port, 25u);
    // A list entry refers to a schedule in one of two ways: by name, as here, or by one written in
    // place, as the whitelist entry does. The second kind is marked isInline and takes up an index
    // in the schedule store.
    EXPECT_STREQ(entry.scheduleName, "Office");
    ASSERT_EQ(Cfg_GetBlacklist(&origin, &entry, 1), 1);
    EXPECT_STREQ(entry.service, "web");
    ASSERT_EQ(Cfg_GetWhitelistCount(), 1u);
    ASSERT_EQ(Cfg_GetWhitelist(&origin, &entry, 0), 1);
    EXPECT_EQ(entry.schedule.isInline, 1);
    EXPECT_EQ(Cfg_GetScheduleCount(), 3u);  // two named, one inline
}

TEST_F(CfgSampleTest, OspfProcessWithAreasInterfacesNeighbourAndVirtualLink) {
    ASSERT_EQ(parsed_.ok, 1);
    ASSERT_EQ(Cfg_GetOspfProcessCount(), 2u);
    CfgOrigin origin;
    CfgOspfProcessRec process;
    // Read first so that process is left holding ospf1, the process the remaining checks are
    // about.
    ASSERT_EQ(Cfg_GetOspfProcess(&origin, &process, 1), 1);  // the OSPFAS form
    EXPECT_STREQ(process.name, "ospf2");
    EXPECT_EQ(Cfg_GetOspfAreaCount("ospf2"), 1u);
    ASSERT_EQ(Cfg_GetOspfProcess(&origin, &process, 0), 1);
    EXPECT_STREQ(process.name, "ospf1");
    EXPECT_STREQ(process.authKey, "sample-ospf-key");
    ASSERT_EQ(Cfg_GetOspfAreaCount("ospf1"), 3u);
    EXPECT_EQ(Cfg_GetOspfAggregateCount("ospf1", "branch"), 1u);
    CfgOspfIfaceRec iface;
    // Nested entries are addressed by process name, area name and a position within that area, not
    // by a running index over all interfaces. Index 0 therefore means a different interface in
    // backbone than in branch.
    ASSERT_EQ(Cfg_GetOspfIface(&origin, &iface, "ospf1", "backbone", 0), 1);
    EXPECT_STREQ(iface.name, "lan");
    EXPECT_EQ(iface.metric, 10);
    ASSERT_EQ(Cfg_GetOspfIface(&origin, &iface, "ospf1", "branch", 0), 1);
    EXPECT_EQ(iface.helloInterval, 30);
    EXPECT_EQ(Cfg_GetOspfNeighborCount("ospf1", "branch"), 1u);
    EXPECT_EQ(Cfg_GetOspfVlinkCount("ospf1", "transit"), 1u);
}

TEST_F(CfgSampleTest, IpPoolLinkMonitorSensorsAndDeviceMonitor) {
    ASSERT_EQ(parsed_.ok, 1);
    CfgOrigin origin;
    ASSERT_EQ(Cfg_GetIpPoolCount(), 1u);
    CfgIpPoolRec pool;
    ASSERT_EQ(Cfg_GetIpPool(&origin, &pool, 0), 1);
    EXPECT_STREQ(pool.name, "dhcp-pool");
    EXPECT_STREQ(pool.iface, "lan");
    EXPECT_STREQ(pool.macHigh, "00-11-22-33-44-ff");
    ASSERT_EQ(Cfg_GetLinkMonCount(), 2u);  // LINKMON and PINGMON share one list
    CfgLinkMonRec group;
    ASSERT_EQ(Cfg_GetLinkMon(&origin, &group, 1), 1);
    EXPECT_EQ(group.pingInterval, 500u);
    ASSERT_EQ(Cfg_GetLinkMon(&origin, &group, 0), 1);
    EXPECT_EQ(group.lossBeforeDown, 5u);
    EXPECT_EQ(group.action, 2);
    ASSERT_EQ(Cfg_GetHwmSensorCount(), 2u);
    CfgHwmSensorRec sensor;
    ASSERT_EQ(Cfg_GetHwmSensor(&origin, &sensor, 0), 1);
    EXPECT_EQ(sensor.flags, 1u);
    ASSERT_EQ(Cfg_GetHwmSensor(&origin, &sensor, 1), 1);
    EXPECT_EQ(sensor.flags, 0u);
    ASSERT_EQ(Cfg_GetDevMonitorCount(), 1u);
    CfgDevMonitorRec monitor;
    ASSERT_EQ(Cfg_GetDevMonitor(&origin, &monitor, 0), 1);
    EXPECT_EQ(monitor.highThreshold, 90u);
    EXPECT_EQ(monitor.sampleTime, 60u);
    ASSERT_EQ(Cfg_GetIgmpSettingCount(), 1u);
    CfgIgmpSettingRec igmp;
    ASSERT_EQ(Cfg_GetIgmpSetting(&origin, &igmp, 0), 1);
    EXPECT_EQ(igmp.routerVersion, 2u);
    EXPECT_EQ(igmp.queryInterval, 60000u);
    ASSERT_EQ(Cfg_GetIgmpRuleCount(), 3u);
    // IGMP rules use the same record type as ordinary rules and keep their own fields in its igmp
    // part.
    static CfgRuleRec rule;
    ASSERT_EQ(Cfg_GetIgmpRule(&origin, &rule, 0), 1);
    EXPECT_STREQ(rule.name, "mc-snoop");
    EXPECT_STREQ(rule.dstIface, "wan");
    EXPECT_EQ(rule.igmp.filter, 1);
    EXPECT_STREQ(rule.igmp.relayIface, "dmz");
    ASSERT_EQ(Cfg_GetIgmpRule(&origin, &rule, 1), 1);
    EXPECT_STREQ(rule.action, "Proxy");
    // rule still held wan from the previous read, so null here also shows that a look-up clears
    // what the new rule does not set.
    EXPECT_EQ(rule.dstIface, nullptr);
    // inside is an interface group of the sample, so the relay may name a group as well as a
    // single interface such as dmz.
    EXPECT_STREQ(rule.igmp.relayIface, "inside");
    EXPECT_STREQ(rule.igmp.groupAddress, "239.1.1.7");
    EXPECT_EQ(rule.igmp.sourceAllToOne, 1);
    EXPECT_STREQ(rule.logOptions.severity, "notice");
    ASSERT_EQ(Cfg_GetIgmpRule(&origin, &rule, 2), 1);
    EXPECT_STREQ(rule.action, "Drop");
    // Taken from the origin of rule 2, the last one read: disabled rules are counted and returned
    // like others.
    EXPECT_EQ(origin.disabled, 1);
}

TEST_F(CfgSampleTest, ArpEntriesAndRemoteManagement) {
    ASSERT_EQ(parsed_.ok, 1);
    CfgOrigin origin;
    ASSERT_EQ(Cfg_GetArpCount(), 2u);
    CfgArpRec arp;
    ASSERT_EQ(Cfg_GetArp(&origin, &arp, 1), 1);
    EXPECT_STREQ(arp.type, "PUBLISH");
    // One entry may cover several interfaces. The list remains one text and the entry counts once,
    // not once per interface.
    EXPECT_STREQ(arp.iface, "lan, dmz");
    ASSERT_EQ(Cfg_GetRemoteCount(), 2u);
    CfgRemoteRec remote;
    ASSERT_EQ(Cfg_GetRemote(&origin, &remote, 1), 1);
    EXPECT_STREQ(remote.kind, "SNMP");
    EXPECT_STREQ(remote.community, "sample-snmp");
}

TEST_F(CfgSampleTest, Pipes) {
    ASSERT_EQ(parsed_.ok, 1);
    CfgOrigin origin;
    ASSERT_EQ(Cfg_GetPipeCount(), 2u);
    CfgPipeRec pipe;
    ASSERT_EQ(Cfg_GetPipe(&origin, &pipe, 0), 1);
    EXPECT_STREQ(pipe.name, "std-in");
    EXPECT_EQ(pipe.limits.bitRates[0], 2000u);
    EXPECT_EQ(pipe.limits.packetRates[0], 500u);
    EXPECT_EQ(pipe.limits.bitRates[8], 1000u);
    // The precedence is held as text, as is netSize below, so a user of the record has to convert
    // it before calculating.
    EXPECT_STREQ(pipe.defPrecedence, "2");
    // -1 differs from the 1 of the second pipe, so a plain truth test would take both pipes as
    // balanced. Compare with the exact value.
    EXPECT_EQ(pipe.dynamicBalancing, -1);
    ASSERT_EQ(Cfg_GetPipe(&origin, &pipe, 1), 1);
    EXPECT_STREQ(pipe.grouping, "Per SrcNet");
    EXPECT_STREQ(pipe.netSize, "28");
    EXPECT_EQ(pipe.userLimits.bitRates[0], 256u);
    EXPECT_EQ(pipe.dynamicBalancing, 1);
}

TEST_F(CfgSampleTest, DhcpRelays) {
    ASSERT_EQ(parsed_.ok, 1);
    CfgOrigin origin;
    ASSERT_EQ(Cfg_GetDhcpRelayCount(), 2u);
    CfgDhcpRelayRec relay;
    ASSERT_EQ(Cfg_GetDhcpRelay(&origin, &relay, 0), 1);
    EXPECT_STREQ(relay.name, "relay-dmz");
    EXPECT_STREQ(relay.servers, "10.0.1.20, 10.0.1.21");
    // The table name can be a null pointer, so it is checked before it is compared as text.
    ASSERT_NE(relay.routingTable, nullptr);
    EXPECT_STREQ(relay.routingTable, "isp");
    EXPECT_EQ(relay.agentIp, 1);
    ASSERT_EQ(Cfg_GetDhcpRelay(&origin, &relay, 1), 1);
    EXPECT_EQ(relay.action, 0);
}

TEST_F(CfgSampleTest, DhcpServerWithPoolAndCustomOptions) {
    ASSERT_EQ(parsed_.ok, 1);
    CfgOrigin origin;
    ASSERT_EQ(Cfg_GetDhcpServerCount(), 1u);
    CfgDhcpServerRec server;
    ASSERT_EQ(Cfg_GetDhcpServer(&origin, &server, 0), 1);
    EXPECT_STREQ(server.name, "lan-dhcp");
    EXPECT_EQ(server.leaseTime, 86400u);
    // The pool, its hosts and the custom options are reached through pointers, which is why each
    // step is asserted before it is followed.
    ASSERT_NE(server.pool, nullptr);
    EXPECT_STREQ(server.pool->name, "lan-pool");
    ASSERT_NE(server.pool->hosts, nullptr);
    EXPECT_STREQ(server.pool->hosts->addressText, "10.0.1.121");
    ASSERT_NE(server.customOptions, nullptr);
    EXPECT_EQ(server.customOptions->code, 42);
    EXPECT_EQ(server.customOptions->length, 8u);
    ASSERT_NE(server.customOptions->next, nullptr);
    // Options form a linked list in a fixed order, 42 and then 66.
    EXPECT_EQ(server.customOptions->next->code, 66);
}

TEST_F(CfgSampleTest, RulesOfTheFiveSections) {
    ASSERT_EQ(parsed_.ok, 1);
    CfgOrigin origin;
    // One record serves the ordinary, routing and pipe rules in turn, so each group of checks
    // belongs to the look-up directly above it. Being static, it takes no stack.
    static CfgRuleRec r;
    ASSERT_EQ(Cfg_GetRuleCount(""), 6u);
    ASSERT_EQ(Cfg_GetRule(&origin, &r, "", 0), 1);
    EXPECT_STREQ(r.action, "SAT");
    EXPECT_STREQ(r.newAddress, "10.0.1.10");
    EXPECT_EQ(r.newPort, 8080);
    ASSERT_EQ(Cfg_GetRule(&origin, &r, "", 1), 1);
    EXPECT_STREQ(r.natPool, "pool1");
    EXPECT_EQ(r.translationSide, 0);
    ASSERT_EQ(Cfg_GetRule(&origin, &r, "", 2), 1);
    EXPECT_EQ(r.satMethod, 2);
    EXPECT_STREQ(r.slbServers, "10.0.2.10-10.0.2.12");
    EXPECT_EQ(r.stickiness, 2);
    ASSERT_EQ(Cfg_GetRule(&origin, &r, "", 3), 1);
    EXPECT_EQ(r.satMethod, 3);
    // The targets are a pointer in the record; the sample's rule 3 has to have some, while their
    // content is not looked at here.
    ASSERT_NE(r.multiplexTargets, nullptr);
    ASSERT_EQ(Cfg_GetRule(&origin, &r, "", 4), 1);
    EXPECT_STREQ(r.scheduleName, "Office");
    EXPECT_STREQ(r.fwdChain[0], "std-in");
    EXPECT_STREQ(r.service, "web");
    ASSERT_EQ(Cfg_GetRule(&origin, &r, "", 5), 1);
    // A rule that jumps elsewhere holds the name of the target set. That set has its own count and
    // indices, so its one rule is not among the six counted under the empty name.
    EXPECT_STREQ(r.gotoTable, "vpn");
    EXPECT_EQ(Cfg_GetRuleCount("vpn"), 1u);
    ASSERT_EQ(Cfg_GetPbrRule(&origin, &r, 0), 1);
    EXPECT_STREQ(r.fwdTable, "isp");
    // No return table is given in this rule, and the field is then null instead of repeating the
    // forward table.
    EXPECT_EQ(r.retTable, nullptr);
    ASSERT_EQ(Cfg_GetPipeRule(&origin, &r, 0), 1);
    EXPECT_EQ(r.precedenceMode, 2);
    ASSERT_EQ(Cfg_GetIdRuleActionCount(0), 2u);
    static CfgRuleActionRec a;
    // Actions belong to a rule and are reached through the index of the rule and the index of the
    // action. Threshold rules below fill the same record type.
    ASSERT_EQ(Cfg_GetIdRuleAction(&origin, &a, 0, 0), 1);
    EXPECT_STREQ(a.signatures, "HTTP_*");
    EXPECT_EQ(a.severity, 4u);
    ASSERT_EQ(Cfg_GetThreshRuleAction(&origin, &a, 0, 0), 1);
    EXPECT_EQ(a.limitValue, 100u);
    EXPECT_EQ(a.blacklist, 1);
    EXPECT_EQ(a.timeLimit, 300u);
}

}  // namespace
