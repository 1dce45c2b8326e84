// The routing-table store: placement of routes, the look-up rules and the table orderings,
// checked directly and against a reference look-up written in python3 with ipaddress.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CfgTestSupport.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/sections/CfgRouteTables.h"
#include "tests/support/TestSupport.h"

namespace {

uint32_t Addr(const char* text) { return inet_addr(text); }

std::string Text(uint32_t networkOrder) {
    in_addr a{};
    a.s_addr = networkOrder;
    return inet_ntoa(a);
}

class CfgRouteTablesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Cfg_RoutesInit(), 1); }
    void TearDown() override { Cfg_RoutesFree(); }

    static CfgRouteRecord* Add(CfgRoutingTable* table, const char* first, const char* last,
                               uint32_t metric, uint32_t gateway = 0) {
        CfgRouteRecord r{};
        r.first = Addr(first);
        r.last = Addr(last);
        r.metric = metric;
        r.gateway = gateway;
        return Cfg_AddRoute(table, &r);
    }
    static CfgRouteRecord* Lookup(const CfgRoutingTable* table, const char* address) {
        uint32_t a = Addr(address);
        return Cfg_LookupRoute(table, &a);
    }
};

TEST_F(CfgRouteTablesTest, TheMostSpecificRouteWinsThenTheLowestMetricThenTheEarliest) {
    CfgRoutingTable* main = Cfg_MainRouteTable();
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->name, "");
    CfgRouteRecord* wide = Add(main, "10.0.0.0", "10.255.255.255", 1);
    CfgRouteRecord* narrow9 = Add(main, "10.1.0.0", "10.1.255.255", 9);
    EXPECT_EQ(Lookup(nullptr, "10.1.1.1"), narrow9);
    CfgRouteRecord* narrow3 = Add(main, "10.1.0.0", "10.1.255.255", 3);
    CfgRouteRecord* narrow3b = Add(main, "10.1.0.0", "10.1.255.255", 3);
    EXPECT_EQ(Lookup(main, "10.1.1.1"), narrow3);
    EXPECT_NE(Lookup(main, "10.1.1.1"), narrow3b);
    EXPECT_EQ(Lookup(main, "10.2.0.1"), wide);
    // A single address beats every range; among equal addresses the lowest metric, then the first.
    CfgRouteRecord* host5 = Add(main, "10.1.1.1", "10.1.1.1", 5);
    CfgRouteRecord* host2 = Add(main, "10.1.1.1", "10.1.1.1", 2);
    Add(main, "10.1.1.1", "10.1.1.1", 2);
    EXPECT_EQ(Lookup(main, "10.1.1.1"), host2);
    EXPECT_NE(host5, nullptr);
    EXPECT_EQ(Lookup(main, "192.168.0.1"), nullptr);
    // The list: single addresses by metric, then ranges from the smallest.
    std::vector<const CfgRouteRecord*> order;
    for (const CfgRouteRecord* r = main->routes; r; r = r->next) order.push_back(r);
    ASSERT_EQ(order.size(), 7u);
    EXPECT_EQ(order[0], host2);
    EXPECT_EQ(order[2], host5);
    EXPECT_EQ(order[3], narrow3);
    EXPECT_EQ(order[4], narrow3b);
    EXPECT_EQ(order[5], narrow9);
    EXPECT_EQ(order[6], wide);
    EXPECT_EQ(main->firstRange, narrow3);
    for (const CfgRouteRecord* r : order) EXPECT_EQ(r->table, main);
}

TEST_F(CfgRouteTablesTest, ManySingleAddressesStayFoundWhenTheHashGrows) {
    CfgRoutingTable* main = Cfg_MainRouteTable();
    std::vector<CfgRouteRecord*> routes;
    for (uint32_t i = 0; i < 1000; ++i) {
        CfgRouteRecord r{};
        r.first = r.last = htonl(0x0A000000u + i * 7);
        r.metric = 1000 - i;
        routes.push_back(Cfg_AddRoute(main, &r));
    }
    for (uint32_t i = 0; i < 1000; ++i) {
        uint32_t a = htonl(0x0A000000u + i * 7);
        EXPECT_EQ(Cfg_LookupRoute(main, &a), routes[i]);
    }
}

TEST_F(CfgRouteTablesTest, OrderingsDecideWhichTableAnswers) {
    CfgRoutingTable* main = Cfg_MainRouteTable();
    CfgRoutingTable* isp = Cfg_NewRouteTable("isp");
    ASSERT_NE(isp, nullptr);
    EXPECT_EQ(isp->index, 1);
    EXPECT_EQ(Cfg_FindRouteTable("ISP"), isp);
    EXPECT_EQ(Cfg_FindRouteTable(""), main);
    EXPECT_EQ(Cfg_FindRouteTable("main"), nullptr);
    CfgRouteRecord* mainDefault = Add(main, "0.0.0.0", "255.255.255.255", 1);
    CfgRouteRecord* ispNet = Add(isp, "10.0.0.0", "10.255.255.255", 1);
    // DEFAULT: a main route that spans 0.0.0.0 or 255.255.255.255 gives way to the table's.
    isp->ordering = CfgRouteOrdering_Default;
    EXPECT_EQ(Lookup(isp, "10.1.1.1"), ispNet);
    EXPECT_EQ(Lookup(isp, "11.1.1.1"), mainDefault);
    CfgRouteRecord* mainNet = Add(main, "10.0.0.0", "10.255.255.255", 5);
    EXPECT_EQ(Lookup(isp, "10.1.1.1"), mainNet);
    // FIRST: the table, then the main table.
    isp->ordering = CfgRouteOrdering_First;
    EXPECT_EQ(Lookup(isp, "10.1.1.1"), ispNet);
    EXPECT_EQ(Lookup(isp, "11.1.1.1"), mainDefault);
    // ONLY: the table alone.
    isp->ordering = CfgRouteOrdering_Only;
    EXPECT_EQ(Lookup(isp, "11.1.1.1"), nullptr);
    // The main table and no table ask the main table alone.
    EXPECT_EQ(Lookup(main, "10.1.1.1"), mainNet);
    EXPECT_EQ(Lookup(nullptr, "10.1.1.1"), mainNet);
}

TEST_F(CfgRouteTablesTest, SerialNumbersRunToTheTopAndStartAgain) {
    Cfg_SetRouteSerial(0xBFFFFFFEu);
    CfgRoutingTable* main = Cfg_MainRouteTable();
    EXPECT_EQ(Add(main, "1.0.0.0", "1.0.0.255", 1)->serial, 0xBFFFFFFEu);
    EXPECT_EQ(Add(main, "2.0.0.0", "2.0.0.255", 1)->serial, 0xBFFFFFFFu);
    EXPECT_EQ(Add(main, "3.0.0.0", "3.0.0.255", 1)->serial, 0x40000000u);
    EXPECT_EQ(Add(main, "4.0.0.0", "4.0.0.255", 1)->serial, 0x40000001u);
}

TEST(CfgRouteStoreLifetime, TheStoreLivesFromProgramStartToExitAndEachParseEmptiesIt) {
    ASSERT_EQ(Cfg_GlobalInit(), 1);
    ASSERT_NE(Cfg_MainRouteTable(), nullptr);
    CfgRouteRecord r{};
    r.first = r.last = Addr("10.0.0.1");
    ASSERT_NE(Cfg_AddRoute(Cfg_MainRouteTable(), &r), nullptr);
    ASSERT_NE(Cfg_NewRouteTable("x"), nullptr);
    auto parsed = cfgtest::Parse("");
    ASSERT_EQ(parsed.ok, 1);
    EXPECT_EQ(Cfg_RouteTableCount(), 1u);
    EXPECT_EQ(Cfg_MainRouteTable()->routes, nullptr);
    Cfg_Cleanup();
    EXPECT_NE(Cfg_MainRouteTable(), nullptr);
    Cfg_GlobalShutdown();
    EXPECT_EQ(Cfg_MainRouteTable(), nullptr);
}

// Random tables of prefixes and ranges with metrics under the three orderings, looked up here
// and by a python3 reference of the same rules over ipaddress.
TEST_F(CfgRouteTablesTest, LookupsAgreeWithAReferenceInPython) {
    std::mt19937 rng(4242);
    CfgRoutingTable* tables[2] = {Cfg_MainRouteTable(), Cfg_NewRouteTable("pbr")};
    std::ostringstream routes;
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i < 150; ++i) {
            uint32_t base = 0x0A000000u | (rng() & 0x00FFFFFFu);
            uint32_t first, last;
            switch (rng() % 4) {
            case 0: first = last = 0x0A000000u | (rng() % 64); break;  // equal addresses meet
            case 1: {
                int prefix = 8 + int(rng() % 25);
                uint32_t mask = prefix == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefix);
                first = base & mask;
                last = first | ~mask;
                break;
            }
            case 2: first = base; last = base + (rng() % 5000); break;
            default: first = 0; last = t == 0 && i % 50 == 0 ? 0xFFFFFFFFu : base; break;
            }
            CfgRouteRecord r{};
            r.first = htonl(first);
            r.last = htonl(last);
            r.metric = rng() % 4;
            r.gateway = uint32_t(t * 1000 + i);  // identifies the route
            Cfg_AddRoute(tables[t], &r);
            routes << t << " " << first << " " << last << " " << r.metric << " " << r.gateway << "\n";
        }
    }
    std::vector<uint32_t> probes;
    for (int i = 0; i < 400; ++i) {
        probes.push_back(i % 3 == 0 ? rng() : i % 3 == 1 ? 0x0A000000u | (rng() % 64) : 0x0A000000u | (rng() & 0x00FFFFFFu));
    }
    std::ostringstream input;
    input << routes.str() << "--\n";
    for (uint32_t p : probes) input << p << "\n";
    auto peer = fltest::RunPython(
        "import sys, ipaddress\n"
        "tables = [[], []]\n"
        "lines = sys.stdin.read().split('\\n')\n"
        "i = 0\n"
        "while lines[i] != '--':\n"
        "    t, a, b, m, g = map(int, lines[i].split())\n"
        "    tables[t].append((ipaddress.IPv4Address(a), ipaddress.IPv4Address(b), m, g, i))\n"
        "    i += 1\n"
        "def look(t, x):\n"
        "    singles = [r for r in t if r[0] == r[1] and r[0] == x]\n"
        "    if singles: return min(singles, key=lambda r: (r[2], r[4]))\n"
        "    ranges = [r for r in t if r[0] != r[1] and r[0] <= x <= r[1]]\n"
        "    if ranges: return min(ranges, key=lambda r: (int(r[1]) - int(r[0]), r[2], r[4]))\n"
        "    return None\n"
        "for p in lines[i + 1:]:\n"
        "    if not p: continue\n"
        "    x = ipaddress.IPv4Address(int(p))\n"
        "    m, own = look(tables[0], x), look(tables[1], x)\n"
        "    first = own or m\n"
        "    default = m\n"
        "    if m is None or int(m[0]) == 0 or int(m[1]) == 0xFFFFFFFF:\n"
        "        default = own or m\n"
        "    g = lambda r: -1 if r is None else r[3]\n"
        "    print(g(m), g(first), g(own), g(default))\n",
        {}, input.str());
    ASSERT_EQ(peer.exitCode, 0) << peer.err;
    std::istringstream answers(peer.out);
    auto gw = [](const CfgRouteRecord* r) { return r ? int64_t(r->gateway) : -1; };
    for (uint32_t p : probes) {
        int64_t main, first, only, def;
        answers >> main >> first >> only >> def;
        uint32_t a = htonl(p);
        SCOPED_TRACE(Text(a));
        EXPECT_EQ(gw(Cfg_LookupRoute(nullptr, &a)), main);
        tables[1]->ordering = CfgRouteOrdering_First;
        EXPECT_EQ(gw(Cfg_LookupRoute(tables[1], &a)), first);
        tables[1]->ordering = CfgRouteOrdering_Only;
        EXPECT_EQ(gw(Cfg_LookupRoute(tables[1], &a)), only);
        tables[1]->ordering = CfgRouteOrdering_Default;
        EXPECT_EQ(gw(Cfg_LookupRoute(tables[1], &a)), def);
    }
}

}  // namespace
