// cfgdump's packed catalogue bytes decoded by python3's struct, independently of the parser's
// own readers, against cfgdump's JSON view, at several targets.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

std::string CfgDump() { return fltest::BinaryDir() + "/tools/cfgdump"; }

struct Target {
    const char* version;
    std::vector<const char*> modules;
};

TEST(CfgDumpTest, PackedListsDecodeToWhatTheJsonViewSays) {
    fltest::TempDir dir;
    const std::string config = dir.file("gateway.cfg");
    fltest::WriteFile(config,
                      "SETTINGS\r\n"
                      "TTLMin 7\r\nIPOPT_SR DropLog\r\nTCPMSSMin 200\r\nLogNonIP4 no\r\n"
                      "SNMPSysName \"north \\\"gw\\\"\"\r\nTimeSync_TimeServerIP2 \"ntp.example\"\r\n"
                      "HTTPPoster_URL1 \"http://x/\xc3\xa9\"\r\nRFO_PingPollInterval 2000\r\n"
                      "Unusual words here\r\nREM Other \"quoted\"\r\n"
                      "END\r\n");
    const Target targets[] = {
        {"8000000", {}},
        {"8600000", {"USERAUTH", "IPSEC", "VLAN", "SNMP", "DHCP", "DHCPRELAY", "DHCPSERVER"}},
        {"8670000", {"SNMP", "TIMESYNC", "DEEPINSPECTION", "IDSUPDATES", "TRANSPARENCY", "HA",
                     "HTTPPOSTER", "ROUTEFAILOVER", "NIC_NITROX2", "IKEV2", "RADIUS"}},
        {"8810200", {"AVSE", "HWM", "PPP_SERVER", "L2TP_SERVER", "ALARMCENTER", "SSL",
                     "MULTICAST", "PSEUDOREASS", "BLACKLIST", "DNS", "LOCALFRAGREASS"}},
    };
    const std::string script = fltest::SourceDir() + "/tests/tools/decode_settings.py";
    for (const Target& t : targets) {
        SCOPED_TRACE(t.version);
        std::vector<std::string> argv = {CfgDump(), "--version", t.version, "--raw", "*"};
        for (const char* m : t.modules) {
            argv.push_back("--module");
            argv.push_back(m);
        }
        argv.push_back(config);
        fltest::CommandResult dump = fltest::RunCommand(argv);
        ASSERT_EQ(dump.exitCode, 0) << dump.err << dump.out;
        fltest::CommandResult peer = fltest::RunCommand({fltest::Python(), script}, dump.out);
        EXPECT_EQ(peer.exitCode, 0) << peer.out << peer.err;
        EXPECT_NE(peer.out.find("checked "), std::string::npos) << peer.out;
        EXPECT_EQ(peer.out.find("checked 0 "), std::string::npos) << peer.out;
    }
}

// cfgdump reads as the wizard does: a pipe, a device (endless bytes) and a file over the
// largest configuration a transfer takes are refused at once, naming the path, before a
// byte is parsed.
TEST(CfgDumpTest, InputsThatAreNotABoundedFileAreRefusedAtOnce) {
    fltest::TempDir dir;
    fltest::FifoGuard fifo(dir.file("pipe.cfg"));
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero.cfg").c_str()), 0);
    const std::string huge = dir.file("huge.cfg");
    fltest::WriteFile(huge, "SETTINGS\r\nEND\r\n");
    ASSERT_EQ(truncate(huge.c_str(), off_t(256) * 1024 * 1024 + 1), 0);   // sparse: no disk taken
    const struct {
        std::string path;
        std::string why;
    } rows[] = {
        {fifo.path(), "cfgdump: cannot read " + fifo.path() + ": the path does not name a regular file"},
        {dir.file("zero.cfg"), "cfgdump: cannot read " + dir.file("zero.cfg") + ": the path does not name a regular file"},
        {huge, "cfgdump: " + huge + ": the file is larger than 256 MiB"},
        {dir.file("missing.cfg"), "cfgdump: cannot read " + dir.file("missing.cfg") + ": the file was not found"},
    };
    for (const auto& r : rows) {
        fltest::CommandResult dump = fltest::RunCommand({CfgDump(), r.path});
        EXPECT_EQ(dump.exitCode, 1) << r.path;
        EXPECT_EQ(dump.err.rfind(r.why, 0), 0u) << dump.err;
        EXPECT_TRUE(dump.out.empty()) << dump.out.substr(0, 200);
    }
    EXPECT_FALSE(fifo.Fired()) << "cfgdump waited on the pipe";
    // The same file cut back to its text is read.
    ASSERT_EQ(truncate(huge.c_str(), off_t(15)), 0);
    fltest::CommandResult dump = fltest::RunCommand({CfgDump(), huge});
    EXPECT_EQ(dump.exitCode, 0) << dump.err;
}

TEST(CfgDumpTest, SettingTextsAreMaskedAsTheCaptureMasksThem) {
    fltest::TempDir dir;
    const std::string config = dir.file("poster.cfg");
    fltest::WriteFile(config,
                      "SETTINGS\r\n"
                      "HTTPPoster_URL1 \"http://post-user:post-pw@dyn.example/u?a=1\"\r\n"
                      "HTTPPoster_URL2 \"http://dyn.example/plain\"\r\n"
                      "MgmtPassword hunter-77\r\nAdmin_Key k-0042\r\nWWWSrv_CertKeyFile gw.pem\r\n"
                      "END\r\n");
    fltest::CommandResult dump = fltest::RunCommand(
        {CfgDump(), "--version", "8670000", "--module", "HTTPPOSTER", "--raw", "*", config});
    ASSERT_EQ(dump.exitCode, 0) << dump.err << dump.out;
    // Neither the JSON view nor the raw bytes (hex) nor their texts show a credential.
    for (const char* secret : {"post-user", "post-pw", "hunter-77", "k-0042"}) {
        EXPECT_EQ(dump.out.find(secret), std::string::npos) << secret << "\n" << dump.out;
        std::string hex;
        for (const char* c = secret; *c; ++c) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", unsigned(static_cast<unsigned char>(*c)));
            hex += digits;
        }
        EXPECT_EQ(dump.out.find(hex), std::string::npos) << secret << " in hex\n" << dump.out;
    }
    for (const char* shown : {
             "\"name\":\"HTTPPoster_URL1\"",
             "\"text\":\"http://*****************@dyn.example/u?a=1\"",
             "\"text\":\"http://dyn.example/plain\"",
             "\"name\":\"MgmtPassword\"",
             "\"text\":\"*********\"",
             "\"text\":\"******\"",
             "\"text\":\"gw.pem\"",
         }) {
        EXPECT_NE(dump.out.find(shown), std::string::npos) << shown << "\n" << dump.out;
    }
    // The masked lists still decode to what the JSON view says.
    fltest::CommandResult peer =
        fltest::RunCommand({fltest::Python(), fltest::SourceDir() + "/tests/tools/decode_settings.py"}, dump.out);
    EXPECT_EQ(peer.exitCode, 0) << peer.out << peer.err;
}

TEST(CfgDumpTest, NetworkObjectsAndLogReceiversArePrintedWithTheCommunityMasked) {
    fltest::TempDir dir;
    const std::string config = dir.file("objects.cfg");
    fltest::WriteFile(config,
                      "NETOBJECTS\r\n  web 10.0.0.1 - 10.0.0.3\r\n  logsrv 10.0.0.9\r\nREM lan 10.0.1.0/24, -web\r\nEND\r\n"
                      "LOGHOSTS\r\n  NAME a1 SNMP2C 10.0.0.8 { COMMUNITY \"pub-secret\" }\r\n"
                      "  NAME s1 SYSLOG logsrv { FACILITY local3 }\r\n  INCLUDE 3 *\r\n"
                      "  NAME g GROUP { s1 }\r\nEND\r\n");
    fltest::CommandResult dump = fltest::RunCommand({CfgDump(), "--version", "8600000", config});
    ASSERT_EQ(dump.exitCode, 0) << dump.err << dump.out;
    EXPECT_EQ(dump.out.find("pub-secret"), std::string::npos) << dump.out;
    for (const char* line : {
             "{\"kind\":\"netobject\",\"name\":\"web\",\"address\":\"10.0.0.1 - 10.0.0.3\",\"userAuth\":\"\","
             "\"line\":2,\"disabled\":0}\n",
             "{\"kind\":\"netobject\",\"name\":\"lan\",\"address\":\"10.0.1.0/24, -web\",\"userAuth\":\"\","
             "\"line\":4,\"disabled\":1}\n",
             "\"name\":\"a1\",\"port\":162,\"address\":\"10.0.0.8\"",
             "\"community\":\"**********\"",
             "\"name\":\"s1\",\"port\":514,\"address\":\"logsrv\",\"routingTable\":\"\",\"facility\":\"local3\","
             "\"facilityOrPort\":152",
             "\"filters\":[[300000,1,100,\"\"]]",
             "\"type\":8,\"name\":\"g\"",
             "\"members\":[\"s1\"]}\n",
         }) {
        EXPECT_NE(dump.out.find(line), std::string::npos) << line << "\n" << dump.out;
    }
}

TEST(CfgDumpTest, PppInterfacesVlansAndRoutesArePrintedWithPasswordsMasked) {
    fltest::TempDir dir;
    const std::string config = dir.file("routes.cfg");
    fltest::WriteFile(config,
                      "IFACES\r\n  lan BUILTIN { } 10.0.1.1 10.0.1.255\r\n"
                      "  ext PPPOE { PHYSIFACE lan USERNAME \"u\" PASSWORD \"oe-secret\" } 0.0.0.0 0.0.0.0\r\nEND\r\n"
                      "VLAN\r\n  v5 lan 5 10.0.5.1 10.0.5.255\r\nEND\r\n"
                      "ROUTES\r\n  lan 10.0.9.0/24 10.0.1.254 MONITOR { HOST { PROTO HTTP URL http://url-user:url-secret@h/p } }\r\n"
                      "END\r\nROUTES\r\n  PBRTABLE isp ORDERING ONLY\r\nEND\r\n");
    fltest::CommandResult dump = fltest::RunCommand({CfgDump(), "--version", "8600000", config});
    ASSERT_EQ(dump.exitCode, 0) << dump.err << dump.out;
    EXPECT_EQ(dump.out.find("oe-secret"), std::string::npos) << dump.out;
    EXPECT_EQ(dump.out.find("url-secret"), std::string::npos) << dump.out;
    EXPECT_EQ(dump.out.find("url-user"), std::string::npos) << dump.out;
    for (const char* line : {
             "\"userName\":\"u\",\"password\":\"*********\",\"ipName\":\"\"",
             "{\"kind\":\"vlan\",\"name\":\"v5\",\"parent\":\"lan\",\"id\":5,\"ip\":\"10.0.5.1\"",
             "{\"kind\":\"routetable\",\"name\":\"\",\"ordering\":0,\"noIfaceRoutes\":0,\"line\":0}\n",
             "{\"kind\":\"routetable\",\"name\":\"isp\",\"ordering\":2,\"noIfaceRoutes\":0,\"line\":12}\n",
             "{\"kind\":\"route\",\"table\":\"\",\"iface\":\"lan\",\"network\":\"10.0.9.0/24\",\"gateway\":\"10.0.1.254\"",
             "\"user\":\"********\",\"password\":\"**********\",\"host\":\"h\",\"path\":\"/p\"",
         }) {
        EXPECT_NE(dump.out.find(line), std::string::npos) << line << "\n" << dump.out;
    }
}

TEST(CfgDumpTest, RulesAndTheirActionsArePrinted) {
    fltest::TempDir dir;
    const std::string config = dir.file("rules.cfg");
    fltest::WriteFile(config,
                      "IFACES\r\n  lan BUILTIN { } 10.0.1.1 10.0.1.255\r\nEND\r\n"
                      "RULES\r\n  NAME r1 SAT lan 0.0.0.0/0 any 10.0.1.5 TCP ALL 80 80 SETDEST 10.0.1.9 8080\r\nEND\r\n"
                      "IDRULES\r\n  FILTER any 0.0.0.0/0 any 0.0.0.0/0 ALL\r\n  PROTECT SIGS { s1 }\r\nEND\r\n"
                      "IGMPRULES\r\n  NAME m QUERY PROXY lan 0.0.0.0/0 224.0.0.1 239.1.0.0/16 0.0.0.0/0 "
                      "SETMSRC { SATMETHOD ALLTOONE } 10.0.1.7 lan\r\nEND\r\n");
    fltest::CommandResult dump = fltest::RunCommand({CfgDump(), "--version", "8600000", config});
    ASSERT_EQ(dump.exitCode, 0) << dump.err << dump.out;
    for (const char* line : {
             "{\"kind\":\"rule\",\"section\":\"RULES\",\"table\":\"\",\"name\":\"r1\",\"action\":\"SAT\",\"srcIface\":\"lan\"",
             "\"service\":\"TCP\",\"ports\":[0,65535,80,80],\"ipProtocol\":0,\"translationSide\":1,\"newAddress\":\"10.0.1.9\","
             "\"newPort\":8080",
             "{\"kind\":\"ruleaction\",\"section\":\"IDRULES\",\"rule\":0,\"action\":2,\"signatures\":\"s1\",\"severity\":15,"
             "\"line\":9}\n",
             "{\"kind\":\"igmprule\",\"name\":\"m\",\"action\":\"Proxy\",\"type\":2,\"srcIface\":\"lan\","
             "\"srcNet\":\"0.0.0.0/0\",\"dstIface\":null,\"dstNet\":\"224.0.0.1\",\"groups\":\"239.1.0.0/16\","
             "\"sources\":\"0.0.0.0/0\",\"relay\":\"lan\",\"filter\":1,\"setGroup\":null,\"groupAllToOne\":0,"
             "\"setSource\":\"10.0.1.7\",\"sourceAllToOne\":1,\"log\":[\"default\",\"\"],\"line\":12,"
             "\"disabled\":0}\n",
         }) {
        EXPECT_NE(dump.out.find(line), std::string::npos) << line << "\n" << dump.out;
    }
}

TEST(CfgDumpTest, IpsecObjectsArePrintedWithKeysAndPasswordsMasked) {
    fltest::TempDir dir;
    const std::string config = dir.file("ipsec.cfg");
    const std::string head =
        "IPSEC\r\n"
        "  ALGORITHM aes CIPHER TYPE \"aes-cbc\" MIN_KEY_SIZE 128 MAX_KEY_SIZE 256 DEFAULT_KEY_SIZE 128\r\n"
        "  ALGORITHM sha HASH TYPE \"sha1\"\r\n  LIFE l HARD 600 0\r\n"
        "  PROPOSAL k IKE CIPHER aes HASH sha LIFE l\r\n  PROPOSALLIST kl k\r\n"
        "  ID i EMAIL \"a@b\"\r\n  IDLIST il i\r\n"
        "  AUTH p PSK { HEX \"0xc0ffee00\" }\r\n";
    const std::string remote = "  REMOTE_ID PSK { ID i ASCII \"remote-secret\" }\r\n";
    const std::string ldap = "  LDAP 10.0.0.5 { PORT 389 PASSWORD \"ldap-secret\" }\r\nEND\r\n";
    fltest::WriteFile(config, head + remote + ldap);
    fltest::CommandResult dump = fltest::RunCommand({CfgDump(), "--module", "IKEV2", config});
    EXPECT_EQ(dump.exitCode, 1);  // PASSWORD is refused on an IKEV2 gateway
    EXPECT_EQ(dump.out.find("ldap-secret"), std::string::npos) << dump.out;
    dump = fltest::RunCommand({CfgDump(), config});
    EXPECT_EQ(dump.exitCode, 1);  // REMOTE_ID needs IKEV2
    fltest::WriteFile(config, head + ldap);
    dump = fltest::RunCommand({CfgDump(), config});
    ASSERT_EQ(dump.exitCode, 0) << dump.err << dump.out;
    for (const char* secret : {"c0ffee00", "ldap-secret"}) EXPECT_EQ(dump.out.find(secret), std::string::npos) << dump.out;
    for (const char* line : {
             "{\"kind\":\"proposallist\",\"ike\":1,\"name\":\"kl\",\"aes\":1,",
             "\"aesKeys\":[128,256,128]",
             "{\"kind\":\"idlist\",\"name\":\"il\",\"members\":[{\"type\":2,\"name\":\"i\",\"value\":\"a@b\"",
             "{\"kind\":\"ldap\",\"addressKind\":1,\"server\":\"10.0.0.5\",\"port\":389,\"bindName\":\"\","
             "\"password\":\"***********\"}",
             "{\"kind\":\"psk\",\"name\":\"p\",\"hexKey\":1,\"key\":\"********\"}",
         }) {
        EXPECT_NE(dump.out.find(line), std::string::npos) << line << "\n" << dump.out;
    }
}

TEST(CfgDumpTest, TunnelsArePrintedWithTheXauthPasswordMasked) {
    fltest::TempDir dir;
    const std::string config = dir.file("tunnels.cfg");
    fltest::WriteFile(config,
                      "IPSEC\r\n"
                      "  ALGORITHM aes CIPHER TYPE \"aes-cbc\"\r\n  ALGORITHM sha HASH TYPE \"sha1\"\r\n"
                      "  ALGORITHM hm HMAC TYPE \"hmac-sha1-96\"\r\n  LIFE l HARD 600 0\r\n"
                      "  PROPOSAL k IKE CIPHER aes HASH sha LIFE l\r\n  PROPOSAL e ESP CIPHER aes HMAC hm LIFE l\r\n"
                      "  PROPOSALLIST kl k\r\n  PROPOSALLIST el e\r\n"
                      "  AUTH p PSK { ASCII \"tunnel-psk\" }\r\n"
                      "  CONN t LOCAL_NET 10.1.0.0/16 REMOTE_NET 10.2.0.0/16 IKEPROPLIST kl IPSECPROPLIST el AUTH p "
                      "XAUTHCLIENT { USERNAME \"bob\" PASSWORD \"xauth-pw\" } REMOTE_GW DNS { vpn.example.net }\r\n"
                      "  CFGMODEPOOL IPPOOL dyn DHCP1 10.0.0.67\r\n"
                      "END\r\n");
    fltest::CommandResult dump = fltest::RunCommand({CfgDump(), config});
    ASSERT_EQ(dump.exitCode, 0) << dump.err << dump.out;
    for (const char* secret : {"tunnel-psk", "xauth-pw"}) EXPECT_EQ(dump.out.find(secret), std::string::npos) << dump.out;
    for (const char* line : {
             "{\"kind\":\"tunnel\",\"name\":\"t\",\"ikeProposalList\":\"kl\",\"ipsecProposalList\":\"el\","
             "\"gatewayByDns\":1,\"gatewayDns\":\"vpn.example.net\",\"gateway\":null,\"localNet\":\"10.1.0.0/16\"",
             "\"xauthUser\":\"bob\",\"xauthPassword\":\"********\"",
             "\"auth\":{\"kind\":0,\"entry\":\"p\",",
             "{\"kind\":\"cfgmodepool\",\"ipPool\":\"dyn\",\"pool\":null,\"netmask\":\"\",\"subnets\":null,"
             "\"dhcp\":\"10.0.0.67\"",
         }) {
        EXPECT_NE(dump.out.find(line), std::string::npos) << line << "\n" << dump.out;
    }
}

TEST(CfgDumpTest, UserAuthenticationIsPrintedWithSecretsMasked) {
    fltest::TempDir dir;
    const std::string config = dir.file("userauth.cfg");
    fltest::WriteFile(config,
                      "USERAUTHSERVERS\r\n  NAME r1 RADIUS { SHAREDSECRET \"radius-secret\" IP 10.0.0.1 }\r\nEND\r\n"
                      "ACCOUNTINGSERVERS\r\n  NAME a1 RADIUS { SHAREDSECRET \"acct-secret\" IP 10.0.0.2 }\r\nEND\r\n"
                      "USERDB\r\n  NAME staff\r\n  USERNAME \"alice\" PASSWORD \"user-secret\"\r\nEND\r\n"
                      "USERAUTHRULES\r\n  any 0.0.0.0/0 HTTP { } RADIUS { SERVER { r1 } } RADIUS { BYTESSENT SERVER { a1 } } x\r\n"
                      "END\r\n");
    fltest::CommandResult dump = fltest::RunCommand({CfgDump(), "--module", "USERAUTH", "--module", "USERDB", config});
    ASSERT_EQ(dump.exitCode, 0) << dump.err << dump.out;
    for (const char* secret : {"radius-secret", "acct-secret", "user-secret"}) {
        EXPECT_EQ(dump.out.find(secret), std::string::npos) << dump.out;
    }
    for (const char* line : {
             "{\"kind\":\"authserver\",\"name\":\"r1\",\"type\":1,\"port\":1812,\"retryTime\":2,"
             "\"secret\":\"*************\",\"routingTable\":\"\",\"address\":\"10.0.0.1\"",
             "{\"kind\":\"acctserver\",\"name\":\"a1\",\"type\":1,\"port\":1813,",
             "{\"kind\":\"userdb\",\"name\":\"staff\",\"line\":8,\"disabled\":0,\"users\":[{\"name\":\"alice\","
             "\"password\":\"***********\"",
             "\"radiusServers\":\"r1\",\"acctServers\":\"a1\",\"acctStatistics\":1,",
         }) {
        EXPECT_NE(dump.out.find(line), std::string::npos) << line << "\n" << dump.out;
    }
}

TEST(CfgDumpTest, DynamicRoutingPoliciesArePrintedWithTheirActions) {
    fltest::TempDir dir;
    const std::string config = dir.file("drp.cfg");
    fltest::WriteFile(config,
                      "DYNROUTINGPOLICY\r\n  FILTER FROMTABLE main TAG 1:2 LOG\r\n"
                      "  ACTION ADDROUTE t1 OFFSMETRIC -5\r\n  ACTION EXPORT_OSPF o1 SETROUTETYPE 2\r\nEND\r\n");
    fltest::CommandResult dump = fltest::RunCommand({CfgDump(), config});
    ASSERT_EQ(dump.exitCode, 0) << dump.err << dump.out;
    EXPECT_NE(dump.out.find("{\"kind\":\"drpolicy\",\"name\":\"DRPolicy_1\",\"source\":\"main\",\"fromTable\":1,"
                            "\"destIface\":null,\"destNet\":null,\"destNetExactly\":null,\"tag\":[1,2]"),
              std::string::npos)
        << dump.out;
    EXPECT_NE(dump.out.find("\"log\":[\"notice\",\"all\"],\"line\":2,\"disabled\":0,\"actions\":[{\"addroute\":\"t1\","
                            "\"offsMetric\":-5"),
              std::string::npos)
        << dump.out;
    EXPECT_NE(dump.out.find("{\"exportOspf\":\"o1\",\"setTag\":0,\"setRouteType\":2"), std::string::npos) << dump.out;
}

TEST(CfgDumpTest, OspfObjectsArePrintedWithKeysMasked) {
    fltest::TempDir dir;
    const std::string config = dir.file("ospf.cfg");
    fltest::WriteFile(config,
                      "IFACES\r\n  lan BUILTIN { DRIVER \"e1000\" } 10.0.1.1 10.0.1.255\r\nEND\r\n"
                      "OSPFROUTER\r\n  AUTH TYPE authentication-key KEY ospf-secret\r\n  AREA bb ID 0.0.0.0\r\n"
                      "  AGGREGATE bb 10.0.0.0/8\r\n  IFACE lan AREA bb\r\n  NEIGHBOR lan IP 10.0.1.9\r\nEND\r\n");
    fltest::CommandResult dump = fltest::RunCommand({CfgDump(), config});
    ASSERT_EQ(dump.exitCode, 0) << dump.err << dump.out;
    EXPECT_EQ(dump.out.find("ospf-secret"), std::string::npos) << dump.out;
    for (const char* line : {
             "{\"kind\":\"ospfprocess\",\"name\":\"ospf0\",\"routerId\":\"\",\"referenceBandwidth\":1000000000,"
             "\"authType\":1,\"authKey\":\"***********\",\"authGiven\":1",
             "{\"kind\":\"ospfarea\",\"process\":\"ospf0\",\"name\":\"bb\",\"id\":\"0.0.0.0\"",
             "\"aggregates\":[[\"10.0.0.0/8\",0]],\"ifaces\":[{\"name\":\"lan\",\"metric\":10,",
             "\"neighbors\":[[\"lan\",\"10.0.1.9\",0]],\"vlinks\":[]}",
         }) {
        EXPECT_NE(dump.out.find(line), std::string::npos) << line << "\n" << dump.out;
    }
}

TEST(CfgDumpTest, AFailedParseReportsItsCaptureAndNoCatalogue) {
    fltest::TempDir dir;
    const std::string config = dir.file("broken.cfg");
    fltest::WriteFile(config, "SETTINGS\r\nTTLMin\r\nEND\r\n");
    fltest::CommandResult dump = fltest::RunCommand({CfgDump(), config});
    EXPECT_EQ(dump.exitCode, 1);
    EXPECT_NE(dump.out.find("\"result\":0"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("Unexpected end of line"), std::string::npos) << dump.out;
    EXPECT_EQ(dump.out.find("\"kind\":\"group\""), std::string::npos) << dump.out;
}

TEST(CfgDumpTest, ArpRemotesPipesAndRelaysArePrintedWithCommunitiesMasked) {
    fltest::TempDir dir;
    const std::string config = dir.file("pipes.cfg");
    fltest::WriteFile(config,
                      "IFACES\r\n  lan BUILTIN { } 10.0.1.1 10.0.1.255\r\nEND\r\n"
                      "ARP\r\n  STATIC lan 10.0.1.5 00-AA-bb-cc-dd-EE\r\nREM PUB lan 10.0.1.6\r\nEND\r\n"
                      "REMOTES\r\n  SNMP lan 10.0.1.0/24 rcomm \"snmp-secret\"\r\n  DUMMY lan 10.0.1.9\r\nEND\r\n"
                      "PIPES\r\n  NAME p1 LIMITS { kbps 64 prec 7 pps 3 } GROUPING { PER dstnet }\r\nEND\r\n"
                      "DHCPRELAY\r\n  RELAY LOG lan * 10.0.1.7 10.0.1.0/24 ADDROUTE { LOCALIP 10.0.1.1 }\r\nEND\r\n"
                      "DHCPSERVERPOOL\r\n  NAME pl\r\n  IPRANGE { 10.0.1.10-10.0.1.20 NETMASK 255.255.255.0 }\r\n"
                      "  STATIC { 10.0.1.11 MAC 00-0A-00-00-00-01 }\r\nEND\r\n"
                      "DHCPSERVER\r\n  NAME d lan 10.0.1.30 255.255.255.0 POOL pl OPTIONS { LEASETIME 600 "
                      "CUSTOM { CODE 42 TYPE UINT16LIST PARAM 1,2,300 } CUSTOM { CODE 7 TYPE BINARY PARAM \"0A ff\" } }"
                      "\r\nEND\r\n");
    fltest::CommandResult dump = fltest::RunCommand({CfgDump(), "--version", "8600000", config});
    ASSERT_EQ(dump.exitCode, 0) << dump.err << dump.out;
    EXPECT_EQ(dump.out.find("snmp-secret"), std::string::npos) << dump.out;
    const std::string unset = "4026531840";
    for (const std::string& line : {
             std::string("{\"kind\":\"arp\",\"type\":\"STATIC \",\"iface\":\"lan\",\"address\":\"10.0.1.5\","
                         "\"mac\":\"00-aa-bb-cc-dd-ee\",\"line\":5,\"disabled\":0}\n"),
             std::string("{\"kind\":\"arp\",\"type\":\"PUBLISH\",\"iface\":\"lan\",\"address\":\"10.0.1.6\","
                         "\"mac\":\"\",\"line\":6,\"disabled\":1}\n"),
             std::string("{\"kind\":\"remote\",\"type\":\"SNMP\",\"iface\":\"lan\",\"network\":\"10.0.1.0/24\","
                         "\"community\":\"***********\",\"log\":0,"),
             std::string("{\"kind\":\"remote\",\"type\":\"???\","),
             std::string("{\"kind\":\"dhcprelay\",\"name\":\"\",\"action\":1,\"iface\":\"lan\",\"servers\":\"10.0.1.7\","
                         "\"offerFilter\":\"10.0.1.0/24\",\"severity\":\"notice\",\"receiver\":\"all\",\"addRoute\":1,"
                         "\"localIp\":\"10.0.1.1\",\"gateway\":\"\",\"proxyArp\":\"\",\"table\":null,\"maxPerIface\":0,"
                         "\"agentIp\":0,\"allowNullOffers\":0,\"line\":16,\"disabled\":0}\n"),
             std::string("{\"kind\":\"dhcpserver\",\"name\":\"d\",\"iface\":\"lan\",\"network\":\"10.0.1.10-10.0.1.20\","
                         "\"netmask\":\"255.255.255.0\","),
             std::string("\"leaseTime\":600,\"domain\":\"\",\"tftpServer\":\"\",\"bootFile\":\"\",\"pool\":\"pl\","
                         "\"staticHosts\":[[\"10.0.1.11\",\"00-0a-00-00-00-01\"]],"
                         "\"custom\":[[7,9,\"0aff\"],[42,3,\"00010002012c\"]],\"line\":24,\"disabled\":0}\n"),
             "{\"kind\":\"pipe\",\"name\":\"p1\",\"precedences\":[\"0\",\"0\",\"7\"],\"grouping\":\"Per DestNet\","
             "\"netSize\":\"24\",\"dynamic\":0,\"limits\":[[4294967295,4294967295,4294967295,4294967295,"
             "4294967295,4294967295,4294967295,4294967295,3],[64," + unset + "," + unset + "," + unset + "," + unset +
                 "," + unset + "," + unset + "," + unset + "," + unset + "]],",
         }) {
        EXPECT_NE(dump.out.find(line), std::string::npos) << line << "\n" << dump.out;
    }
}

}  // namespace
