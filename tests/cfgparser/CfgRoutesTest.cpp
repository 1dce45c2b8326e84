// ROUTES: PBR tables, route lines with their options and monitors, monitor URLs, the routes'
// look-up through the text, and the routing-table accessors.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CfgTestSupport.h"
#include "tests/support/TestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/sections/CfgIfaceStore.h"
#include "cfgparser/sections/CfgIfaceTable.h"
#include "cfgparser/sections/CfgRouteTables.h"
#include "cfgparser/sections/CfgRoutes.h"

namespace {

using cfgtest::Parse;

const char* const kIfaces = "IFACES\r\nlan BUILTIN { } 192.168.1.1 192.168.1.255\r\n"
                            "wan BUILTIN { } 10.0.0.2 10.0.0.255\r\nEND\r\n";

class CfgRoutesTest : public ::testing::Test {
protected:
    void TearDown() override { Cfg_Cleanup(); }

    static cfgtest::Parsed Routes(const std::string& lines, const std::string& ifaces = kIfaces) {
        return Parse(ifaces + "ROUTES\r\n" + lines + "END\r\n");
    }
    static CfgRouteRec Route(const char* table, uint32_t index, CfgOrigin* origin = nullptr) {
        CfgOrigin o;
        CfgRouteRec r{};
        EXPECT_EQ(Cfg_GetRoute(origin ? origin : &o, &r, table, index), 1);
        return r;
    }
    static const CfgRouteRecord* Look(const CfgRoutingTable* table, const char* address) {
        uint32_t a = inet_addr(address);
        return Cfg_LookupRoute(table, &a);
    }
    static bool Reports(const cfgtest::Parsed& parsed, int site, const std::string& message) {
        return parsed.output.find("(S" + std::to_string(site) + ")") != std::string::npos &&
               parsed.output.find(message) != std::string::npos;
    }
};

TEST_F(CfgRoutesTest, MainTableRoutesAndTheirRecords) {
    auto parsed = Routes("lan 192.168.1.0/24\r\n"
                         "wan 0.0.0.0/0 10.0.0.1 METRIC 5 LOCALIP { 10.0.0.2 } PROXYARP lan\r\n"
                         "REM wan 172.16.0.0/16 0.0.0.0 PROXYARP { lan, wan } MONITOR { ARP PINGINTERVAL 7 }\r\n"
                         "core 10.99.0.1\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(parsed.output, "");
    ASSERT_EQ(Cfg_GetRouteTableCount(), 1u);
    CfgOrigin origin;
    CfgRouteTableRec main{};
    ASSERT_EQ(Cfg_GetRouteTable(&origin, &main, 0), 1);
    EXPECT_STREQ(main.name, "");
    EXPECT_EQ(origin.line, 0);
    EXPECT_EQ(Cfg_GetRouteTable(&origin, &main, 1), 0);
    EXPECT_EQ(Cfg_GetRouteCount(""), 4u);
    EXPECT_EQ(Cfg_GetRouteCount("main"), 0u);

    CfgRouteRec lan = Route("", 0, &origin);
    EXPECT_EQ(origin.line, 6);
    EXPECT_STREQ(lan.iface, "lan");
    EXPECT_STREQ(lan.network, "192.168.1.0/24");
    EXPECT_STREQ(lan.gateway, "");
    EXPECT_STREQ(lan.proxyArp, "");
    EXPECT_EQ(lan.switched, nullptr);
    EXPECT_EQ(lan.reqReachable, 0);
    EXPECT_EQ(lan.hostCount, 0u);
    CfgRouteRec def = Route("", 1);
    EXPECT_STREQ(def.gateway, "10.0.0.1");
    EXPECT_EQ(def.metric, 5u);
    EXPECT_STREQ(def.localIp, "10.0.0.2");
    EXPECT_STREQ(def.proxyArp, "lan");
    CfgRouteRec rem = Route("", 2, &origin);
    EXPECT_EQ(origin.disabled, 1);
    EXPECT_STREQ(rem.gateway, "");
    EXPECT_STREQ(rem.proxyArp, "lan,wan");
    EXPECT_EQ(rem.monitor, 2u);
    EXPECT_EQ(rem.pingIntervalSet, 1);
    EXPECT_EQ(rem.pingInterval, 7u);
    EXPECT_EQ(rem.reqReachable, -1);
    CfgRouteRec none{};
    EXPECT_EQ(Cfg_GetRoute(&origin, &none, "", 4), 0);
    EXPECT_EQ(Cfg_GetRoute(&origin, &none, "nosuch", 0), 0);

    // The look-up store: the core route gets the own-address marker, intervals their settings.
    const CfgRouteRecord* core = Look(nullptr, "10.99.0.1");
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->gateway, inet_addr("127.127.127.1"));
    EXPECT_EQ(Look(nullptr, "192.168.1.77")->iface, Cfg_FindIface("lan", -1));
    EXPECT_EQ(Look(nullptr, "8.8.8.8")->metric, 5u);
    EXPECT_EQ(Look(nullptr, "172.16.3.3")->pingInterval, 7u);
}

TEST_F(CfgRoutesTest, TheCoreRouteMarkerFollowsHighAvailability) {
    auto parsed = Routes("core 10.99.0.1\r\nEND\r\nROUTES\r\nPBRTABLE isp\r\n",
                         "IFACES\r\nsync BUILTIN { } 10.0.0.2 shared { ip 10.0.0.3 } 10.0.0.255\r\nEND\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(Look(nullptr, "10.99.0.1")->gateway, inet_addr("127.127.127.2"));
    // A PBR table gets the shared address (to the core, marked as shared) and the own address.
    CfgRoutingTable* isp = Cfg_FindRouteTable("isp");
    uint32_t shared = inet_addr("10.0.0.3"), own = inet_addr("10.0.0.2");
    ASSERT_NE(Cfg_FindSingleRoute(isp, &shared), nullptr);
    EXPECT_EQ(Cfg_FindSingleRoute(isp, &shared)->gateway, inet_addr("127.127.127.2"));
    EXPECT_EQ(Cfg_FindSingleRoute(isp, &shared)->iface, &Cfg_CoreIface()->header);
    ASSERT_NE(Cfg_FindSingleRoute(isp, &own), nullptr);
    EXPECT_EQ(Cfg_FindSingleRoute(isp, &own)->gateway, inet_addr("127.127.127.1"));
}

TEST_F(CfgRoutesTest, PbrTablesAndTheirOwnAddresses) {
    auto parsed = Parse("IFACES\r\nlan BUILTIN { } 192.168.1.1 192.168.1.255\r\n"
                        "wan PBR isp BUILTIN { } 10.0.0.2 10.0.0.255\r\n"
                        "dmz PBR other BUILTIN { } 172.16.0.1 172.16.0.255\r\nEND\r\n"
                        "ROUTES\r\nlan 192.168.1.0/24\r\nEND\r\n"
                        "ROUTES\r\nPBRTABLE isp ORDERING ONLY\r\nwan 0.0.0.0/0 10.0.0.1\r\nEND\r\n"
                        "ROUTES\r\nPBRTABLE quiet ORDERING FIRST NOIFACEROUTES\r\nEND\r\n"
                        "ROUTES\r\nPBRTABLE main\r\nEND\r\n"
                        "ROUTES\r\nPBRTABLE other\r\nEND\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    ASSERT_EQ(Cfg_GetRouteTableCount(), 5u);
    CfgOrigin origin;
    CfgRouteTableRec isp{};
    ASSERT_EQ(Cfg_GetRouteTable(&origin, &isp, 1), 1);
    EXPECT_STREQ(isp.name, "isp");
    EXPECT_EQ(isp.ordering, 2);
    EXPECT_EQ(origin.line, 10);
    CfgRouteTableRec quiet{};
    ASSERT_EQ(Cfg_GetRouteTable(&origin, &quiet, 2), 1);
    EXPECT_EQ(quiet.ordering, 1);
    EXPECT_EQ(quiet.noIfaceRoutes, 1);
    EXPECT_EQ(Cfg_GetRouteCount("ISP"), 1u);
    EXPECT_STREQ(Route("isp", 0).iface, "wan");
    EXPECT_EQ(Cfg_GetRouteCount("main"), 0u);
    EXPECT_EQ(Cfg_GetRouteCount(""), 1u);

    // A table receives the own addresses of the interfaces without a table or naming it.
    CfgRoutingTable* ispTable = Cfg_FindRouteTable("isp");
    const CfgRouteRecord* own = Cfg_FindSingleRoute(ispTable, &Cfg_FindIface("wan", -1)->address);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->gateway, inet_addr("127.127.127.1"));
    EXPECT_NE(Cfg_FindSingleRoute(ispTable, &Cfg_FindIface("lan", -1)->address), nullptr);
    EXPECT_EQ(Cfg_FindSingleRoute(ispTable, &Cfg_FindIface("dmz", -1)->address), nullptr);
    EXPECT_EQ(Cfg_FindRouteTable("quiet")->routes, nullptr);
    EXPECT_NE(Cfg_FindSingleRoute(Cfg_FindRouteTable("other"), &Cfg_FindIface("dmz", -1)->address), nullptr);
}

TEST_F(CfgRoutesTest, LookupsThroughTheText) {
    auto parsed = Routes("lan 10.0.0.0/8 1.0.0.1 METRIC 1\r\nlan 10.1.0.0/16 1.0.0.2 METRIC 9\r\n"
                         "wan 10.2.0.0/16 1.0.0.3 METRIC 9\r\nwan 10.2.0.0/16 1.0.0.4 METRIC 3\r\n"
                         "wan 0.0.0.0/0 1.0.0.9\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(Look(nullptr, "10.1.1.1")->gateway, inet_addr("1.0.0.2"));
    EXPECT_EQ(Look(nullptr, "10.2.1.1")->gateway, inet_addr("1.0.0.4"));
    Cfg_Cleanup();

    // DEFAULT ordering: the main route wins unless it is the default route.
    parsed = Routes("wan 0.0.0.0/0 1.0.0.9\r\nlan 10.0.0.0/8 1.0.0.1\r\nEND\r\nROUTES\r\n"
                    "PBRTABLE isp ORDERING DEFAULT\r\nwan 0.0.0.0/0 2.0.0.9\r\nwan 10.0.0.0/8 2.0.0.1\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    CfgRoutingTable* isp = Cfg_FindRouteTable("isp");
    EXPECT_EQ(Look(isp, "8.8.8.8")->gateway, inet_addr("2.0.0.9"));
    EXPECT_EQ(Look(isp, "10.3.3.3")->gateway, inet_addr("1.0.0.1"));
}

// Random route lines (prefixes, ranges, single addresses and lists; metrics) in the main
// table and a PBR table, looked up here and by a python3 reference over ipaddress that reads
// the same network texts.
TEST_F(CfgRoutesTest, LookupsAgreeWithAPythonReferenceOverTheText) {
    std::mt19937 rng(31);
    auto text = [](uint32_t a) {
        in_addr in{htonl(a)};
        return std::string(inet_ntoa(in));
    };
    std::ostringstream lines;
    std::ostringstream spec;
    int n = 0;
    for (int t = 0; t < 2; ++t) {
        if (t == 1) lines << "END\r\nROUTES\r\nPBRTABLE pbr NOIFACEROUTES\r\n";
        for (int i = 0; i < 120; ++i, ++n) {
            uint32_t base = 0x0A000000u | (rng() & 0x00FFFFFFu);
            std::string network;
            switch (rng() % 4) {
            case 0: network = text(0x0A000000u | (rng() % 64)); break;
            case 1: {
                int prefix = 8 + int(rng() % 25);
                uint32_t mask = prefix == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefix);
                network = text(base & mask) + "/" + std::to_string(prefix);
                break;
            }
            case 2: network = text(base) + "-" + text(base + rng() % 5000); break;
            default: network = text(base) + ", " + text(0x0A000000u | (rng() % 64)); break;
            }
            uint32_t metric = rng() % 4;
            uint32_t gateway = 0x01000000u + uint32_t(n);
            lines << (i % 2 ? "lan " : "wan ") << network << " " << text(gateway) << " METRIC " << metric << "\r\n";
            spec << t << ";" << network << ";" << metric << ";" << gateway << "\n";
        }
    }
    auto parsed = Routes(lines.str());
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    std::vector<uint32_t> probes;
    for (int i = 0; i < 300; ++i) {
        probes.push_back(i % 3 == 0 ? rng() : i % 3 == 1 ? 0x0A000000u | (rng() % 64) : 0x0A000000u | (rng() & 0x00FFFFFFu));
    }
    std::ostringstream input;
    input << spec.str() << "--\n";
    for (uint32_t p : probes) input << p << "\n";
    auto peer = fltest::RunPython(
        "import sys, ipaddress\n"
        "tables = [[], []]\n"
        "lines = sys.stdin.read().split('\\n')\n"
        "i = 0\n"
        "age = 0\n"
        "while lines[i] != '--':\n"
        "    t, net, m, g = lines[i].split(';')\n"
        "    for part in net.split(','):\n"
        "        part = part.strip()\n"
        "        if '-' in part:\n"
        "            a, b = (ipaddress.IPv4Address(x) for x in part.split('-'))\n"
        "        else:\n"
        "            n = ipaddress.IPv4Network(part)\n"
        "            a, b = n.network_address, n.broadcast_address\n"
        "        tables[int(t)].append((int(a), int(b), int(m), int(g), age))\n"
        "        age += 1\n"
        "    i += 1\n"
        "def look(t, x):\n"
        "    singles = [r for r in t if r[0] == r[1] == x]\n"
        "    if singles: return min(singles, key=lambda r: (r[2], r[4]))\n"
        "    ranges = [r for r in t if r[0] != r[1] and r[0] <= x <= r[1]]\n"
        "    if ranges: return min(ranges, key=lambda r: (r[1] - r[0], r[2], r[4]))\n"
        "    return None\n"
        "for p in lines[i + 1:]:\n"
        "    if not p: continue\n"
        "    x = int(p)\n"
        "    m, own = look(tables[0], x), look(tables[1], x)\n"
        "    g = lambda r: -1 if r is None else r[3]\n"
        "    print(g(m), g(own))\n",
        {}, input.str());
    ASSERT_EQ(peer.exitCode, 0) << peer.err;
    std::istringstream answers(peer.out);
    CfgRoutingTable* pbr = Cfg_FindRouteTable("pbr");
    ASSERT_NE(pbr, nullptr);
    pbr->ordering = CfgRouteOrdering_Only;
    auto gw = [](const CfgRouteRecord* r) { return r == nullptr ? int64_t(-1) : int64_t(ntohl(r->gateway)); };
    for (uint32_t p : probes) {
        int64_t main, own;
        answers >> main >> own;
        uint32_t a = htonl(p);
        SCOPED_TRACE(p);
        if (Cfg_FindSingleRoute(Cfg_MainRouteTable(), &a) && Cfg_FindSingleRoute(Cfg_MainRouteTable(), &a)->entry == nullptr) {
            continue;  // an interface's own address
        }
        EXPECT_EQ(gw(Cfg_LookupRoute(nullptr, &a)), main);
        EXPECT_EQ(gw(Cfg_LookupRoute(pbr, &a)), own);
    }
}

TEST_F(CfgRoutesTest, SwitchedRoutes) {
    auto parsed = Routes("SWITCHED lan, wan 10.5.0.0/16 10.0.0.1 MONITOR { HOST { IP 10.5.0.9 } }\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_TRUE(Reports(parsed, 2448, "A GW address on a switching route is never used.")) << parsed.output;
    EXPECT_TRUE(Reports(parsed, 2795, "A switchroute cannot be monitored. Monitoring disabled.")) << parsed.output;
    CfgRouteRec r = Route("", 0);
    EXPECT_STREQ(r.iface, "");
    ASSERT_NE(r.switched, nullptr);
    EXPECT_STREQ(r.switched, "lan, wan");
    EXPECT_EQ(r.monitor, 0u);
    EXPECT_EQ(Look(nullptr, "10.5.1.1")->gateway, 0u);
    Cfg_Cleanup();
    parsed = Routes("SWITCHED lan 10.5.0.0/16\r\n", "IFACES\r\nlan BUILTIN { } 10.0.0.2 shared { ip 10.0.0.3 } 10.0.0.255\r\nEND\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_TRUE(Reports(parsed, 2417, "Switched routes cannot be used together with HA.")) << parsed.output;
}

TEST_F(CfgRoutesTest, MonitorsAndTheirHosts) {
    auto parsed = Routes("lan 192.168.0.0/16 0.0.0.0 MONITOR { HOST { IP 192.168.0.9 PROTO TCP PORT 443 REQUIRED yes "
                         "INTERVAL 10 MAXLATENCY 20000 } HOST { IP 192.168.0.10 } }\r\n"
                         "wan 10.0.0.0/8 10.0.0.1 MONITOR { IFACE ARPINTERVAL 3 GRACEPERIOD 30 REQREACHABLE 2 SOON }\r\n"
                         "wan 11.0.0.0/8 10.0.0.1 MONITOR { REQREACHABLE NONE }\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_TRUE(Reports(parsed, 2772, "Maximum average latency value cannot be longer than the monitoring interval!"
                                      "\r\nLowering maximum average latency value to 10000."))
        << parsed.output;
    EXPECT_TRUE(Reports(parsed, 2781, "Unknown MONITOR keyword. Ignoring.")) << parsed.output;
    EXPECT_TRUE(Reports(parsed, 2790, "Missing argument on what to monitor. Monitoring of route disabled"))
        << parsed.output;
    CfgRouteRec hosts = Route("", 0);
    EXPECT_EQ(hosts.monitor, 8u);
    EXPECT_EQ(hosts.reqReachable, -1);
    ASSERT_EQ(hosts.hostCount, 2u);
    const CfgRouteHost* tcp = hosts.hosts[0];
    EXPECT_EQ(tcp->protocol, 4u);
    EXPECT_EQ(tcp->port, 443u);
    EXPECT_EQ(tcp->required, 1u);
    EXPECT_EQ(tcp->maxLatency, 10000u);
    EXPECT_STREQ(tcp->addressText, "192.168.0.9");
    const CfgRouteHost* icmp = hosts.hosts[1];
    EXPECT_EQ(icmp->protocol, 1u);
    EXPECT_EQ(icmp->interval, 10u);
    EXPECT_EQ(icmp->sample, 10u);
    EXPECT_EQ(icmp->maxLoss, 2u);
    EXPECT_EQ(icmp->maxLatency, 800u);
    CfgRouteRec iface = Route("", 1);
    EXPECT_EQ(iface.monitor, 1u);
    EXPECT_EQ(iface.arpIntervalSet, 1);
    EXPECT_EQ(iface.arpInterval, 3u);
    EXPECT_EQ(iface.gracePeriod, 30);
    EXPECT_EQ(iface.reqReachable, 2);
    EXPECT_EQ(Route("", 2).reqReachable, 0);
    Cfg_Cleanup();

    // An interval whose thousandfold does not fit 32 bits lowers nothing.
    parsed = Routes("lan 192.168.0.0/16 0.0.0.0 MONITOR { HOST { IP 192.168.0.9 INTERVAL 4294968 MAXLATENCY 4294967295 } }\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(parsed.output.find("S2772"), std::string::npos) << parsed.output;
    EXPECT_EQ(Route("", 0).hosts[0]->maxLatency, 4294967295u);
}

TEST_F(CfgRoutesTest, HttpMonitorsTakeTheirUrlApart) {
    auto parsed = Parse(std::string("NETOBJECTS\r\nweb 10.1.2.3-10.1.2.9\r\nEND\r\n") + kIfaces +
                        "ROUTES\r\nlan 192.168.0.0/16 0.0.0.0 MONITOR { HOST { PROTO HTTP URL httppost://u%41@srv1:8080/a?b=$(web) "
                        "RESPONSEDATA T0s= } HOST { IP 192.168.0.7 PROTO HTTP URL http://srv2/x?y=$(web) } "
                        "HOST { PROTO HTTP URL http://srv3 } }\r\nEND\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    CfgRouteRec r = Route("", 0);
    ASSERT_EQ(r.hostCount, 3u);
    const CfgRouteHost* post = r.hosts[0];
    EXPECT_EQ(post->protocol, 8u);
    EXPECT_STREQ(post->user, "uA");
    EXPECT_STREQ(post->password, "");
    EXPECT_STREQ(post->host, "srv1");
    EXPECT_EQ(post->httpPort, 8080u);
    EXPECT_EQ(post->port, 8080u);
    EXPECT_STREQ(post->path, "/a");
    EXPECT_STREQ(post->query, "b=10.1.2.3%20-%2010.1.2.9");
    EXPECT_STREQ(post->url, "httppost://u%41@srv1:8080/a?b=$(web)");
    EXPECT_STREQ(post->responseData, "T0s=");
    EXPECT_STREQ(r.hosts[1]->path, "/x?y=10.1.2.3%20-%2010.1.2.9");
    EXPECT_STREQ(r.hosts[1]->query, "");
    EXPECT_EQ(r.hosts[1]->port, 80u);
    EXPECT_STREQ(r.hosts[2]->path, "/");
}

TEST_F(CfgRoutesTest, MonitorUrlsThatFail) {
    const std::string longName(256, 'n');
    const std::string longHost(256, 'h');
    const struct {
        std::string url;
        const char* message;
    } cases[] = {
        {"ftp://srv/", "Expected URL to begin with http:// or httppost://"},
        {"http://srv1:0/", "Badly formatted port number after 'host:'"},
        {"http://srv1:65536/", "Badly formatted port number after 'host:'"},
        {"http://srv1:/", "Badly formatted port number after 'host:'"},
        {"http://user@/", "The host component of this URL is missing"},
        {"http:///x", "The host component of this URL is missing"},
        {"http://" + std::string(64, 'u') + "@srv/", "The username is too long (>63 characters)"},
        {"http://u:" + std::string(64, 'p') + "@srv/", "The password is too long (>63 characters)"},
        {"http://u%4@srv/", "Broken URL encoding in username"},
        {"http://u:p%zz@srv/", "Broken URL encoding in password"},
        {"http://" + longHost + "/", "The host component of this URL is too long (>255 characters)"},
        {"http://srv/$(web", "Path component: Missing ')' at end of variable expansion"},
        {"http://srv/$()", "Path component: $(): Missing name to expand"},
        {"http://srv/$(nosuch)", "Path component: $(nosuch): No such netobject"},
        {"http://srv/$(pair)", "Path component: $(pair): Netobject is not a host / range"},
        {"http://srv/$(" + longName + ")", "Path component: $(nnnnnnnnnn...): Expansion too long (>255 chars)"},
        {"httppost://srv/a?$(nosuch)", "Querystring component: $(nosuch): No such netobject"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto parsed = Parse(std::string("NETOBJECTS\r\nweb 10.1.2.3\r\npair 10.1.2.3, 10.1.2.9\r\nEND\r\n") + kIfaces +
                            "ROUTES\r\nlan 192.168.0.0/16 0.0.0.0 MONITOR { HOST { PROTO HTTP URL " + c.url + " } }\r\nEND\r\n");
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_TRUE(Reports(parsed, 2722, std::string("HostMonitor: ") + c.message)) << parsed.output;
        Cfg_Cleanup();
    }
}

TEST(CfgMonitorUrlTest, ExpansionStaysInsideItsField) {
    // 1,023 characters fit; one more gives the length message; an encoded byte needs room for 3.
    char out[1024];
    std::string text(1023, 'a');
    EXPECT_EQ(Cfg_ExpandUrlPart(out, sizeof out, text.c_str(), text.size()), nullptr);
    EXPECT_EQ(std::string(out), text);
    text += 'a';
    EXPECT_STREQ(Cfg_ExpandUrlPart(out, sizeof out, text.c_str(), text.size()), "Result too long (>1023 characters)");
    char small[8];
    size_t used = 5;
    std::memcpy(small, "abcde", 6);
    EXPECT_FALSE(Cfg_UrlEncodeAppend(small, sizeof small, &used, " ", 1));
    EXPECT_LE(used, 7u);
    used = 4;
    EXPECT_TRUE(Cfg_UrlEncodeAppend(small, sizeof small, &used, " ", 1));
    EXPECT_STREQ(small, "abcd%20");
}

// Generated byte strings: our encoding against python's quote(s, safe='-._'), our user-part
// decoding against unquote_plus. '~' is left out (python keeps it); one fixed case checks it.
TEST(CfgMonitorUrlTest, EncodingAndDecodingAgreeWithPython) {
    std::mt19937 rng(77);
    std::vector<std::string> raw, encoded;
    std::ostringstream input;
    for (int i = 0; i < 200; ++i) {
        std::string s;
        for (size_t n = 1 + rng() % 20; n; --n) {
            char c = char(1 + rng() % 255);
            if (c == '~') c = '!';
            s += c;
        }
        raw.push_back(s);
        for (unsigned char c : s) input << int(c) << " ";
        input << "\n";
    }
    auto peer = fltest::RunPython(
        "import sys, urllib.parse\n"
        "for line in sys.stdin.read().splitlines():\n"
        "    b = bytes(int(x) for x in line.split())\n"
        "    q = urllib.parse.quote(b, safe='-._')\n"
        "    print(q.lower().replace('%', '%'), q)\n",
        {}, input.str());
    ASSERT_EQ(peer.exitCode, 0) << peer.err;
    std::istringstream answers(peer.out);
    std::vector<std::string> quoted;
    for (const std::string& s : raw) {
        std::string expectedLower, expected;
        answers >> expectedLower >> expected;
        quoted.push_back(expected);
        char out[128];
        size_t used = 0;
        ASSERT_TRUE(Cfg_UrlEncodeAppend(out, sizeof out, &used, s.data(), s.size()));
        // Python writes the hex digits in capitals; ours are small letters, the digits are the same.
        std::string mine(out);
        std::string theirs = expected;
        for (size_t k = 0; k < theirs.size(); ++k) {
            if (theirs[k] == '%') {
                theirs[k + 1] = char(std::tolower(theirs[k + 1]));
                theirs[k + 2] = char(std::tolower(theirs[k + 2]));
            }
        }
        EXPECT_EQ(mine, theirs);
    }
    char out[8];
    size_t used = 0;
    ASSERT_TRUE(Cfg_UrlEncodeAppend(out, sizeof out, &used, "~", 1));
    EXPECT_STREQ(out, "%7e");

    // User parts: random text of safe characters, '+', and %xx escapes (no %00).
    std::vector<std::string> users;
    std::ostringstream userInput;
    for (int i = 0; i < 150; ++i) {
        std::string u;
        while (u.size() < 40) {
            switch (rng() % 4) {
            case 0: u += '+'; break;
            case 1: {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", unsigned(1 + rng() % 255));
                u += hex;
                break;
            }
            default: u += char('a' + rng() % 26); break;
            }
        }
        users.push_back(u);
        userInput << u << "\n";
    }
    peer = fltest::RunPython(
        "import sys, urllib.parse\n"
        "for line in sys.stdin.read().splitlines():\n"
        "    print(' '.join(str(b) for b in urllib.parse.unquote_plus(line, encoding='latin-1').encode('latin-1')))\n",
        {}, userInput.str());
    ASSERT_EQ(peer.exitCode, 0) << peer.err;
    std::istringstream decoded(peer.out);
    for (const std::string& u : users) {
        std::string line;
        std::getline(decoded, line);
        std::istringstream bytes(line);
        std::string expected;
        for (int b; bytes >> b;) expected += char(b);
        CfgRouteHost host{};
        std::string url = "http://" + u + ":pw@srv/";
        ASSERT_EQ(Cfg_ParseMonitorUrl(&host, url.c_str()), nullptr) << u;
        EXPECT_EQ(std::string(host.user), expected) << u;
        EXPECT_STREQ(host.password, "pw");
    }
}

TEST_F(CfgRoutesTest, BadLinesFailWithTheirCheckSite) {
    const struct {
        const char* lines;
        int site;
        const char* message;
    } cases[] = {
        {"PBRTABLE a\r\nPBRTABLE b", 2305, "Encountered a 'PBRTABLE' directive in the middle of a routing table?"},
        {"lan 192.168.1.0/24\r\nPBRTABLE b", 2305, "Encountered a 'PBRTABLE' directive"},
        {"REM PBRTABLE b", 2309, "PBRTABLE directives can't be disabled!"},
        {"PBRTABLE", 2311, "Unexpected end of line"},
        {"PBRTABLE b ORDERING", 2325, "Unexpected end of line"},
        {"PBRTABLE b ORDERING LAST", 2333, "Unknown argument to 'ORDERING'"},
        {"PBRTABLE b FAST", 2338, "Unknown PBRTABLE parameter"},
        {"PBRTABLE b\r\nEND\r\nROUTES\r\nPBRTABLE B", 2316, "There is already a PBR table named 'B'"},
        {"lan 192.168.1.0/24 METRIC 5", 2443, "Expected IP address"},
        {"nosuch 192.168.1.0/24", 2430, "Unknown interface name"},
        {"lan 192.168.1.0/24 10.0.0.1 FAST", 2821, "Unknown route argument"},
        {"lan 192.168.1.0/24 10.0.0.1 METRIC x", 2562, "Expected numerical value"},
        {"lan 192.168.1.0/24 10.0.0.1 LOCALIP 10.0.0.2", 2553, "Expected braced section"},
        {"lan 192.168.1.0/24 10.0.0.1 LOCALIP { x }", 2554, "Expected IP address"},
        {"lan 192.168.1.0/24 10.0.0.1 PROXYARP { lan, nosuch }", 2526, "Unknown interface name"},
        {"lan 192.168.1.0/24 10.0.0.1 MONITOR IFACE", 2568, "Expected braced section"},
        {"lan 192.168.1.0/24 10.0.0.1 MONITOR { REQREACHABLE SOME }", 2618, "Unknown argument to REQREACHABLE keyword."},
        {"lan 192.168.1.0/24 10.0.0.1 MONITOR { HOST IP }", 2627, "Expected braced section"},
        {"lan 192.168.1.0/24 10.0.0.1 MONITOR { HOST { PORT 1 } }", 2761, "Missing IP address information for host!"},
        {"lan 192.168.0.0/16 0.0.0.0 MONITOR { HOST { IP 10.0.0.9 } }", 2764,
         "Host 10.0.0.9 is not routable over the monitored route!"},
        {"lan 192.168.0.0/16 0.0.0.0 MONITOR { HOST { PROTO TCP IP 192.168.0.9 } }", 2767,
         "Missing port information for host 192.168.0.9!"},
        {"lan 192.168.0.0/16 0.0.0.0 MONITOR { HOST { IP 192.168.0.9 PORT 65536 } }", 2652, "Expected numerical 16-bit value"},
        {"lan 192.168.0.0/16 0.0.0.0 MONITOR { HOST { IP 192.168.0.9 PROTO UDP } }", 2755, "Unknown protocol to use for host."},
        {"lan 192.168.0.0/16 0.0.0.0 MONITOR { HOST { PROTO HTTP URL } }", 2712, "Unexpected end of line"},
        {"lan 192.168.0.0/16 0.0.0.0 MONITOR { HOST { PROTO HTTP URL http://a/ RESPONSEDATA } }", 2747, "Unexpected end of line"},
        {"lan 192.168.0.0/16 0.0.0.0 MONITOR { HOST { IP 192.168.0.9 REQUIRED maybe } }", 2654, "Expected boolean expression"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        auto parsed = Routes(std::string(c.lines) + "\r\n");
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_TRUE(Reports(parsed, c.site, std::string("  - ") + c.message)) << parsed.output;
        Cfg_Cleanup();
    }
}

TEST_F(CfgRoutesTest, MonitorUrlCredentialsNeverReachTheCapture) {
    // User names count as credentials too, in plain and %-encoded form.
    const std::vector<std::string> secrets = {"Url-Pw-4711", "Url-Pw-8812", "joe",        "Url-User-77",
                                              "Url-Pw-99",   "Url%2DUser", "Url-User-88", "Url-User-66"};
    // A warning before the URL word and an error behind it, and a URL whose own parse fails.
    auto parsed = Routes("SWITCHED lan 192.168.0.0/16 10.0.0.1 MONITOR { HOST { PROTO HTTP "
                         "URL http://joe:Url-Pw-4711@srv/ } } FAST\r\n");
    EXPECT_EQ(parsed.ok, 0);
    EXPECT_TRUE(Reports(parsed, 2448, "never used")) << parsed.output;
    EXPECT_TRUE(cfgtest::SecretsHidden(parsed, secrets, "FAST"));
    Cfg_Cleanup();
    parsed = Routes("lan 192.168.0.0/16 0.0.0.0 MONITOR { HOST { PROTO HTTP URL http://joe:Url-Pw-8812@srv:99999/ } }\r\n");
    EXPECT_TRUE(Reports(parsed, 2722, "Badly formatted port")) << parsed.output;
    EXPECT_TRUE(cfgtest::SecretsHidden(parsed, secrets));
    Cfg_Cleanup();
    // An unknown monitor keyword warns with the line in its excerpt: the user and password of
    // every URL are stars, and the host stays readable.
    parsed = Routes("lan 192.168.0.0/16 0.0.0.0 MONITOR { BOGUS HOST { PROTO HTTP URL "
                    "http://Url-User-77:Url-Pw-99@192.0.2.80/h } HOST { PROTO HTTP URL "
                    "http://Url%2DUser%2D88:x@srv/ } HOST { PROTO HTTP URL http://Url-User-66@srv/ } }\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_TRUE(Reports(parsed, 2781, "Unknown MONITOR keyword. Ignoring.")) << parsed.output;
    EXPECT_NE(parsed.output.find("URL http://" + std::string(21, '*') + "@192.0.2.80/h"), std::string::npos)
        << parsed.output;
    EXPECT_TRUE(cfgtest::SecretsHidden(parsed, secrets));
}

}  // namespace
