// The main routing table: routes loaded from the parser's records, their check, the 8.x lines
// and the 9.x elements inside the RoutingTable "main".
#include <gtest/gtest.h>

#include "IfaceFixture.h"
#include "RuleFixture.h"
#include "tests/support/HostileTexts.h"
#include "tests/support/TestSupport.h"
#include "cfgmodel/routing/CFWCfgPBRRules.h"
#include "cfgmodel/routing/CFWCfgPBRTables.h"
#include "cfgmodel/routing/CFWCfgRoutes.h"

namespace {

using namespace ifacetest;

CfgRouteRec Route(const char* iface, const char* network, const char* gateway = "")
{
    CfgRouteRec r{};
    Put(r.iface, iface);
    r.network = cfgfake::Text(network);
    Put(r.gateway, gateway);
    r.proxyArp = cfgfake::Text("");
    r.reqReachable = -1;
    return r;
}

CfgRouteHost* Host(uint32_t protocol, const char* address, uint32_t port = 0, const char* response = "")
{
    static std::vector<std::unique_ptr<CfgRouteHost>> hosts;
    hosts.push_back(std::make_unique<CfgRouteHost>());
    CfgRouteHost* h = hosts.back().get();
    h->protocol = protocol;
    Put(h->addressText, address);
    h->port = port;
    h->interval = 10;
    h->sample = 10;
    h->maxLoss = 2;
    h->maxLatency = 800;
    if (protocol == CFGROUTE_HOST_HTTP)
        Put(h->url, "http://user:Pl4nted@198.51.100.11/check");
    Put(h->responseData, response);
    return h;
}

class Routes : public SectionsFixture {
protected:
    void MakeWithRoutes()
    {
        Make();
        m_routes = new CFWCfgRoutesSect(m_doc.get());
        m_doc->AddSection(m_routes);
        NewEth("lan", "10.0.0.1", "10.0.0.255");
        NewEth("dmz", "10.2.0.1", "10.2.0.255");
        NewEth("wan", "192.0.2.1", "192.0.2.255");
    }
    CFWCfgRouteBase* At(int i) { return static_cast<CFWCfgRouteBase*>(m_routes->GetItem(i)); }

    CFWCfgRoutesSect* m_routes = nullptr;
};

TEST_F(Routes, EveryFormLoadsAndWritesBothWays)
{
    MakeWithRoutes();
    AddRouteTables({});
    std::vector<const CfgRouteHost*> hostList = {
        Host(CFGROUTE_HOST_ICMP, "198.51.100.9"), Host(CFGROUTE_HOST_TCP, "198.51.100.10", 0x10000 + 443),
        Host(CFGROUTE_HOST_HTTP, "", 0, "b2s="), Host(CFGROUTE_HOST_HTTP, "", 0, "not*base64")};
    std::vector<CfgRouteRec> records;
    records.push_back(Route("lan", "10.0.0.0/24"));
    CfgRouteRec proxy = Route("wan", "0.0.0.0/0", "192.0.2.254");
    proxy.metric = 10;
    proxy.proxyArp = cfgfake::Text("lan, nowhere,dmz");
    records.push_back(proxy);
    for (const char* all : {"ALL", "any", "*"}) {
        CfgRouteRec r = Route("dmz", "10.2.0.0/24");
        r.proxyArp = cfgfake::Text(all);
        records.push_back(r);
    }
    CfgRouteRec switched = Route("", "10.5.0.0/24");
    switched.switched = cfgfake::Text("lan, dmz");
    records.push_back(switched);
    CfgRouteRec ping = Route("wan", "198.51.100.0/24", "192.0.2.253");
    ping.monitor = CFGROUTE_MONITOR_PING;
    ping.gracePeriod = 30;
    ping.reqReachable = 2;
    records.push_back(ping);
    CfgRouteRec hosts = Route("wan", "198.51.100.0/24", "192.0.2.253");
    hosts.monitor = CFGROUTE_MONITOR_IFACE | CFGROUTE_MONITOR_ARP | CFGROUTE_MONITOR_HOST;
    hosts.arpIntervalSet = 1;
    hosts.arpInterval = 500;
    hosts.gracePeriod = 30;
    hosts.reqReachable = 2;
    hosts.hosts = hostList.data();
    hosts.hostCount = static_cast<uint32_t>(hostList.size());
    records.push_back(hosts);
    CfgRouteRec unmonitored = Route("lan", "10.9.0.0/24");
    unmonitored.reqReachable = 5;   // without MONITOR the record's value means nothing
    records.push_back(unmonitored);
    int32_t line = 2;
    cfgfake::Next().routes[""].push_back({CfgOrigin{0, 0}, Route("lan", "10.0.0.0/24")});   // the parser's own
    for (const CfgRouteRec& r : records)
        cfgfake::Next().routes[""].push_back({CfgOrigin{0, line++}, r});
    ASSERT_TRUE(Load("ROUTES\r\nEND\r\n"));
    ASSERT_EQ(static_cast<int>(records.size()), m_routes->GetItemCount());
    // The unknown proxy-ARP name marks its line.
    EXPECT_EQ((std::vector<uint32_t>{3}), m_doc->GetErrorLines());

    struct Case {
        const char* line;
        const char* xml;   // the element's first line
    } cases[] = {
        {"lan  10.0.0.0/24 0.0.0.0\r\n", "  <Route Network=\"10.0.0.0/24\" Interface=\"lan\" >\r\n"},
        {"wan  0.0.0.0/0  192.0.2.254 METRIC 10  ProxyARP lan, dmz \r\n",
         "  <Route Network=\"0.0.0.0/0\" Metric=\"10\" ProxyARPInterfaces=\"lan,dmz\" Interface=\"wan\" "
         "Gateway=\"192.0.2.254\" >\r\n"},
        {"dmz  10.2.0.0/24 0.0.0.0  ProxyARP ANY \r\n",
         "  <Route Network=\"10.2.0.0/24\" ProxyARPAllInterfaces=\"True\" Interface=\"dmz\" >\r\n"},
        {"dmz  10.2.0.0/24 0.0.0.0  ProxyARP ANY \r\n", nullptr},
        {"dmz  10.2.0.0/24 0.0.0.0  ProxyARP ANY \r\n", nullptr},
        {"SWITCHED lan, dmz   10.5.0.0/24 0.0.0.0\r\n",
         "  <SwitchRoute Network=\"10.5.0.0/24\" Interface=\"lan, dmz\" >\r\n"},
        {"wan  198.51.100.0/24  192.0.2.253 MONITOR { PING  } \r\n",
         "  <Route Network=\"198.51.100.0/24\" Interface=\"wan\" Gateway=\"192.0.2.253\" RouteMonitor=\"True\" >\r\n"},
        {"wan  198.51.100.0/24  192.0.2.253 MONITOR { IFACE ARP ARPINTERVAL 500  GRACEPERIOD 30  REQREACHABLE 2 "
         " HOST { IP 198.51.100.9 REQUIRED no INTERVAL 10 SAMPLE 10 MAXLOSS 2 MAXLATENCY 800 PROTO ICMP  } "
         " HOST { IP 198.51.100.10 PORT 443 REQUIRED no INTERVAL 10 SAMPLE 10 MAXLOSS 2 MAXLATENCY 800 PROTO TCP  } "
         " HOST { REQUIRED no INTERVAL 10 SAMPLE 10 MAXLOSS 2 MAXLATENCY 800 PROTO HTTP URL "
         "http://user:Pl4nted@198.51.100.11/check RESPONSEDATA b2s=  } "
         " HOST { REQUIRED no INTERVAL 10 SAMPLE 10 MAXLOSS 2 MAXLATENCY 800 PROTO HTTP URL "
         "http://user:Pl4nted@198.51.100.11/check RESPONSEDATA not*base64  }  } \r\n",
         "  <Route Network=\"198.51.100.0/24\" Interface=\"wan\" Gateway=\"192.0.2.253\" RouteMonitor=\"True\" "
         "MonitorLinkStatus=\"True\" MonitorGateway=\"True\" MonitorGatewayManualARP=\"True\" "
         "MonitorGatewayARPInterval=\"500\" EnableHostMonitoring=\"True\" GracePeriod=\"30\" "
         "Reachability=\"Specific\" ReachabilityCount=\"2\" >\r\n"},
        {"lan  10.9.0.0/24 0.0.0.0\r\n", "  <Route Network=\"10.9.0.0/24\" Interface=\"lan\" >\r\n"},
    };
    ASSERT_EQ(records.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        CFWCfgRouteBase* route = At(static_cast<int>(i));
        EXPECT_TRUE(route->Validate()) << i << " " << route->GetErrorText().Str();
        EXPECT_EQ(cases[i].line, route->GetCfgText().Str()) << i;
        if (cases[i].xml) {
            const std::string xml = GetCfgItemXml(route, CFGWRITE_XML).Str();
            EXPECT_EQ(cases[i].xml, xml.substr(0, xml.find('\n') + 1)) << i;
        }
    }
    EXPECT_EQ(-1, At(8)->GetReqReachable());
    EXPECT_EQ(1, At(1)->HasProxyARPIface(m_doc->FindInterface("dmz")));
    EXPECT_EQ(2, At(6)->GetReqReachable());

    // The hosts: TCP port masked to 16 bits, HTTP without address; bad response data gives an
    // empty ExpectedResponse and one ERROR; the URL goes into RequestURL and no message.
    FlushCfgMessages();
    const std::string xml = GetCfgItemXml(At(7), CFGWRITE_XML).Str();
    EXPECT_NE(std::string::npos, xml.find("<MonitoredHost IPAddress=\"198.51.100.10\" Port=\"443\" "
                                          "ReachabilityRequired=\"False\" PollingInterval=\"10000\" Samples=\"10\" "
                                          "MaxPollFails=\"2\" MaxAverageLatency=\"800\" Method=\"TCP\" />"))
        << xml;
    EXPECT_NE(std::string::npos, xml.find("<MonitoredHost ReachabilityRequired=\"False\" PollingInterval=\"10000\" "
                                          "Samples=\"10\" MaxPollFails=\"2\" MaxAverageLatency=\"800\" "
                                          "Method=\"HTTP\" RequestURL=\"http://user:Pl4nted@198.51.100.11/check\" "
                                          "ExpectedResponse=\"ok\" />"))
        << xml;
    EXPECT_NE(std::string::npos, xml.find("ExpectedResponse=\"\" />\r\n    </Route>\r\n")) << xml;
    ASSERT_EQ(1, GetCfgMessages(CFGMSG_ERROR).GetSize());
    EXPECT_STREQ("route wan 198.51.100.0/24 (line 9): Failed to base64 decode response data", GetCfgMessages(CFGMSG_ERROR)[0]);

    // The whole table: the PING warning and the dropped interface's warning follow the table,
    // and the password is nowhere but in RequestURL.
    FlushCfgMessages();
    const std::string table = Write(CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS, {"ROUTES"});
    EXPECT_NE(std::string::npos, table.find("\r\n<!-- ROUTES -->\r\n  <RoutingTable Name=\"main\" Comments=\"The main routing "
                             "table of the system.\">\r\n")) << table;
    const size_t end = table.find("  </RoutingTable>\r\n");
    ASSERT_NE(std::string::npos, end);
    EXPECT_NE(std::string::npos, table.find("route wan 0.0.0.0/0 (line 3): interface nowhere is not known; left out of "
                                            "the route.", end)) << table;
    EXPECT_NE(std::string::npos, table.find("route wan 198.51.100.0/24 (line 8): Ping poll is not valid in 9.x (replaced by "
                                            "HostMonitor) - old PING and PINGINTERVAL keywords ignored", end));
    size_t seen = 0;
    for (size_t at = table.find("Pl4nted"); at != std::string::npos; at = table.find("Pl4nted", at + 1))
        ++seen;
    EXPECT_EQ(2u, seen);
    EXPECT_EQ(std::string::npos, table.find("Pl4nted", end)) << table;
}

TEST_F(Routes, AnEmptyTableStillWritesMainAndChecksFindBadRoutes)
{
    MakeWithRoutes();
    ASSERT_TRUE(Load("SETTINGS\r\nEND\r\n"));
    EXPECT_EQ(0, m_routes->GetItemCount());
    const std::string empty = Write(CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS, {"ROUTES"});
    EXPECT_NE(std::string::npos,
              empty.find("\r\n<!-- ROUTES -->\r\n  <RoutingTable Name=\"main\" Comments=\"The main routing table "
                         "of the system.\">\r\n  </RoutingTable>\r\n<!-- END -->\r\n\r\n"))
        << empty;

    auto* route = static_cast<CFWCfgRouteBase*>(m_routes->CreateItem());
    EXPECT_FALSE(route->Validate());
    EXPECT_EQ("No valid interface is specified for this route.", route->GetErrorText().Str());
    EXPECT_EQ("???", route->GetCfgText().Left(3).Str());
    route->SetIface(m_doc->FindInterface("lan"));
    EXPECT_FALSE(route->Validate());
    EXPECT_EQ("No valid network is specified for this routing entry.", route->GetErrorText().Str());
    int status = 0;
    route->SetNetwork(m_doc->FindNetObject("10.0.0.0/24", &status));
    route->SetGateway(m_doc->FindNetObject("10.0.0.0/24", &status));
    EXPECT_FALSE(route->Validate());
    EXPECT_EQ("Only single hosts are allowed as gateway IP address for this routing entry.",
              route->GetErrorText().Str());
    route->SetGateway(nullptr);
    CFWCfgRouteHostParams http;
    http.protocol = CFGROUTE_HOST_HTTP;
    http.url = CString(std::string(1024, 'u'));
    EXPECT_EQ(0, route->AddMonitoredHost(nullptr, http));
    EXPECT_EQ(1, route->AddMonitoredHost(m_doc->ResolveAddress("0.0.0.0"), http));
    EXPECT_FALSE(route->Validate());
    EXPECT_EQ("Please enter a maximum of 1023 characters as 'URL'.", route->GetErrorText().Str());
}

// Before: deleting the address of one monitored host left the parameters unpaired, and the
// route answered -1 hosts (every host and its HOST block left both outputs without a word).
TEST_F(Routes, AMonitoredHostGoesWithItsAddressAndTheOthersStay)
{
    MakeWithRoutes();
    ASSERT_TRUE(Load("SETTINGS\r\nEND\r\n"));
    CFWCfgNetObject* a = NewObject("a", "10.0.0.7");
    CFWCfgNetObject* b = NewObject("b", "10.0.0.8");
    auto* route = static_cast<CFWCfgRouteBase*>(m_routes->CreateItem());
    route->SetIface(m_doc->FindInterface("lan"));
    route->SetNetwork(NewObject("net", "10.0.0.0/24"));
    route->SetMonitor(CFGROUTE_MONITOR_HOST, 0, 0);
    CFWCfgRouteHostParams params;
    params.protocol = CFGROUTE_HOST_TCP;
    for (uint16_t port : {80, 81, 82}) {
        params.port = port;
        ASSERT_EQ(1, route->AddMonitoredHost(port == 81 ? b : a, params));
    }
    ASSERT_EQ(3, route->GetHostCount());

    EXPECT_EQ(1, a->DoDelete());
    ASSERT_EQ(1, route->GetHostCount());
    EXPECT_EQ(b, route->GetHostAddress(0));
    EXPECT_EQ(81, route->GetHostParams(0).port);
    const std::string text = route->GetCfgText().Str();
    EXPECT_NE(std::string::npos, text.find("HOST { IP b PORT 81 ")) << text;
    EXPECT_EQ(text.find("HOST {"), text.rfind("HOST {")) << text;

    // The route that goes leaves no registration behind on its hosts' addresses.
    EXPECT_EQ(1, b->GetReferrerCount());
    EXPECT_EQ(1, route->DoDelete());
    EXPECT_EQ(0, b->GetReferrerCount());
}

}  // namespace

namespace {

using namespace ifacetest;

CfgRouteTableRec Table(const char* name, int32_t ordering, int32_t noIfaceRoutes)
{
    CfgRouteTableRec t{};
    Put(t.name, name);
    t.ordering = ordering;
    t.noIfaceRoutes = noIfaceRoutes;
    return t;
}

class PbrTables : public SectionsFixture {
protected:
    void MakeWithTables(std::initializer_list<CfgRouteTableRec> tables, uint32_t firmware = 8700000)
    {
        Make(0, firmware);
        NewEth("lan", "10.0.0.1", "10.0.0.255");
        NewEth("wan", "192.0.2.1", "192.0.2.255");
        cfgfake::Next().routeTables.push_back({CfgOrigin{0, 0}, Table("", 0, 0)});
        int32_t line = 10;
        for (const CfgRouteTableRec& table : tables)
            cfgfake::Next().routeTables.push_back({CfgOrigin{0, line++}, table});
    }
    CFWCfgPBRTableSect* TableNamed(const char* name) { return m_tables->FindTable(name); }
};

// Each table comes back in 8.x as a ROUTES block opened by its PBRTABLE line, and in XML as a
// RoutingTable of its own whose routes' messages stand inside it; PBR_TABLE_main is always
// there and writes nothing.
TEST_F(PbrTables, TablesLoadWithTheirRoutesAndWriteBothForms)
{
    MakeWithTables({Table("dsl", 2, 1), Table("cable", 1, 0)});
    CfgRouteRec ping = Route("wan", "0.0.0.0/0", "192.0.2.254");
    ping.monitor = CFGROUTE_MONITOR_PING;
    cfgfake::Next().routes["dsl"].push_back({CfgOrigin{0, 21}, ping});
    cfgfake::Next().routes["dsl"].push_back({CfgOrigin{1, 22}, Route("lan", "10.0.0.0/24")});
    cfgfake::Next().routes["cable"].push_back({CfgOrigin{0, 31}, Route("wan", "0.0.0.0/0", "192.0.2.253")});
    // The main table's routes are ROUTES': never loaded here.
    cfgfake::Next().routes[""].push_back({CfgOrigin{0, 5}, Route("lan", "10.0.0.0/24")});
    ASSERT_TRUE(Load("ROUTES\r\nEND\r\n"));

    ASSERT_EQ(3, m_tables->GetSubSectCount());
    CFWCfgPBRTableSect* main = TableNamed("MAIN");
    ASSERT_NE(nullptr, main);
    EXPECT_TRUE(main->IsAutoCreated());
    EXPECT_EQ(0, main->GetItemCount());
    EXPECT_EQ("PBR_TABLE_main", main->GetSectionName().Str());
    ASSERT_NE(nullptr, TableNamed("DSL"));
    EXPECT_EQ("PBR_TABLE_dsl", TableNamed("dsl")->GetSectionName().Str());
    EXPECT_EQ(2, TableNamed("dsl")->GetItemCount());
    EXPECT_EQ(nullptr, TableNamed(""));
    EXPECT_EQ(nullptr, TableNamed(nullptr));
    EXPECT_EQ(TableNamed("cable"), m_doc->FindPbrTable("Cable"));

    EXPECT_EQ("ROUTES\r\n  PBRTABLE dsl ORDERING Only NOIFACEROUTES\r\n\r\n"
              "  wan  0.0.0.0/0  192.0.2.254 MONITOR { PING  } \r\n"
              "  REM lan  10.0.0.0/24 0.0.0.0\r\nEND\r\n\r\n"
              "ROUTES\r\n  PBRTABLE cable ORDERING First \r\n\r\n"
              "  wan  0.0.0.0/0  192.0.2.253\r\nEND\r\n\r\n",
              Write(0, {"PBR_TABLES"}));

    FlushCfgMessages();
    const std::string xml = Write(CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS, {"PBR_TABLES"});
    EXPECT_EQ(0u, xml.find("<!-- ROUTES -->\r\n"
                           "  <RoutingTable Name=\"dsl\" Ordering=\"Only\" Comments=\"\" RemoveInterfaceIPRoutes=\"True\" >\r\n"
                           "    <Route Network=\"0.0.0.0/0\" Interface=\"wan\" Gateway=\"192.0.2.254\" RouteMonitor=\"True\" >\r\n"
                           "    </Route>\r\n"
                           "    <Route Network=\"10.0.0.0/24\" Interface=\"lan\"  disabled=\"1\" >\r\n"
                           "    </Route>\r\n"
                           "<!-- WARNING: route wan 0.0.0.0/0 (line 21): Ping poll is not valid in 9.x (replaced by HostMonitor) "
                           "- old PING and PINGINTERVAL keywords ignored -->\r\n"
                           "\r\n\r\n  </RoutingTable>\r\n<!-- END -->\r\n\r\n"
                           "<!-- ROUTES -->\r\n"
                           "  <RoutingTable Name=\"cable\" Ordering=\"First\" Comments=\"\" >\r\n"
                           "    <Route Network=\"0.0.0.0/0\" Interface=\"wan\" Gateway=\"192.0.2.253\" >\r\n"
                           "    </Route>\r\n  </RoutingTable>\r\n<!-- END -->\r\n\r\n"))
        << xml;
    EXPECT_EQ(0, GetCfgMessages(CFGMSG_WARNING).GetSize()) << "flushed inside the table";
}

// A table's line the model cannot hold is told as a ROUTES line, the 8.x block it stands in
// (before the mend "section PBR_TABLES", which no 8.x file has).
TEST_F(PbrTables, AnUnconvertedLineOfATableIsToldAsARoutesLine)
{
    MakeWithTables({Table("dsl", 2, 1)});
    CfgRouteRec proxy = Route("wan", "0.0.0.0/0", "192.0.2.254");
    proxy.proxyArp = cfgfake::Text("lan, nowhere");
    cfgfake::Next().routes["dsl"].push_back({CfgOrigin{0, 21}, proxy});
    // The document's own load: it names the section each line is recorded in.
    ASSERT_EQ(1, m_doc->Load("ROUTES\r\nEND\r\n")) << m_doc->GetParserOutput().Str();
    EXPECT_EQ((std::vector<uint32_t>{21}), m_doc->GetErrorLines());
    EXPECT_EQ("ROUTES", std::string(m_doc->GetErrorLineSection(21).Str()));
}

// Without tables of its own the group holds PBR_TABLE_main only and writes nothing in either
// form; a table made in a document of firmware 8.50 or later is consulted alone by default.
TEST_F(PbrTables, MainAloneWritesNothingAndNewTablesDefaultByFirmware)
{
    MakeWithTables({});
    ASSERT_TRUE(Load("ROUTES\r\nEND\r\n"));
    EXPECT_EQ(1, m_tables->GetSubSectCount());
    EXPECT_FALSE(m_tables->HasContent());
    EXPECT_EQ("", Write(0, {"PBR_TABLES"}));
    const std::string xml = Write(CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS, {"PBR_TABLES"});
    EXPECT_EQ(0u, xml.find("\r\n<!-- AUTOCREATED_XMLOBJECTS -->")) << xml;

    struct Case {
        uint32_t firmware;
        const char* ordering;
    } cases[] = {{8499999, "Default"}, {8500000, "Only"}, {8700000, "Only"}};
    for (const Case& c : cases) {
        CFWCfg doc("gw", "", 0, "", 0, 0, c.firmware, nullptr, "", nullptr);
        CFWCfgPBRTableSect table(&doc);
        EXPECT_EQ(c.ordering, table.GetOrderingText().Str()) << c.firmware;
    }
    CFWCfgPBRTableSect table(nullptr);
    EXPECT_EQ("Default", table.GetOrderingText().Str());
    table.SetOrdering(CFGPBR_ORDERING_FIRST);
    EXPECT_EQ("First", table.GetOrderingText().Str());
    table.SetOrdering(7);
    EXPECT_EQ("Default", table.GetOrderingText().Str());
}

// A renamed table takes the interfaces that named it along, whatever the case they used.
TEST_F(PbrTables, RenamingATableRenamesTheInterfacesThatNameIt)
{
    MakeWithTables({Table("dsl", 0, 0), Table("cable", 0, 0)});
    ASSERT_TRUE(Load("ROUTES\r\nEND\r\n"));
    auto* lan = static_cast<CFWCfgEthernet*>(m_doc->FindInterface("lan"));
    auto* wan = static_cast<CFWCfgEthernet*>(m_doc->FindInterface("wan"));
    lan->SetRoutingTable("DSL");
    wan->SetRoutingTable("cable");
    auto* vlan = static_cast<CFWCfgVLAN*>(m_vlans->CreateItem());
    vlan->SetName("v10");
    vlan->SetRoutingTable("dsl");
    TableNamed("dsl")->RenameSubSect("fiber");
    EXPECT_EQ("fiber", lan->GetRoutingTable().Str());
    EXPECT_EQ("fiber", vlan->GetRoutingTable().Str());
    EXPECT_EQ("cable", wan->GetRoutingTable().Str());
    EXPECT_EQ(TableNamed("fiber"), m_doc->FindPbrTable("FIBER"));
    EXPECT_EQ(nullptr, m_doc->FindPbrTable("dsl"));
}

}  // namespace

namespace {

using namespace ifacetest;

class PbrRules : public PbrTables {
protected:
    void MakeWithRules()
    {
        MakeWithTables({Table("dsl", 2, 0), Table("cable", 1, 0)});
        m_doc->AddSection(m_rules = new CFWCfgPBRRulesSect(m_doc.get()));
        // The auto-created objects are written last.
        CFWCfgSect* autos = m_doc->FindSection("AUTOCREATED_XMLOBJECTS");
        m_doc->DetachSection(autos);
        m_doc->AddSection(autos);
    }
    // A rule from lan 10.0.0.0/24 to wan anywhere.
    static CfgRuleRec Rule(const char* name, const char* service, const char* forward = nullptr,
                           const char* back = nullptr)
    {
        CfgRuleRec r = ruletest::LanToWanRule(name, "Route", service);
        r.fwdTable = forward;
        r.retTable = back;
        return r;
    }
    void LoadRules(const std::vector<CfgRuleRec>& records)
    {
        int32_t line = 40;
        for (const CfgRuleRec& r : records)
            cfgfake::Next().pbrRules.push_back({CfgOrigin{0, line++}, r});
        ASSERT_TRUE(Load("PBRRULES\r\nEND\r\n"));
    }
    CFWCfgPBRRule* At(int i) { return static_cast<CFWCfgPBRRule*>(m_rules->GetItem(i)); }

    CFWCfgPBRRulesSect* m_rules = nullptr;
};

// Each rule's 8.x line (tables only when they are the text's own, the rule bases' schedule and
// service pieces) and its RoutingRule element naming its tables ("main" for none), its inline
// service and schedule; unnamed rules get names of their own.
TEST_F(PbrRules, RulesWriteTheirLineAndTheirRoutingRule)
{
    MakeWithRules();
    CfgRuleRec web = Rule("web", "TCP", "dsl", "cable");
    web.dstPortLow = web.dstPortHigh = 80;
    CfgRuleRec ping = Rule("", "ICMP", "Cable");
    CfgRuleRec timed = Rule("", "All");
    timed.schedule.isInline = 1;
    timed.schedule.days[0].count = 1;
    timed.schedule.days[0].ranges[0] = {480, 1020};
    timed.dstIface = "";
    LoadRules({web, ping, timed, Rule("plain", "Standard")});
    ASSERT_EQ(4, m_rules->GetItemCount());
    EXPECT_TRUE(m_doc->GetErrorLines().empty());

    struct Case {
        const char* line;
        const char* element;
    } cases[] = {
        {"NAME web ROUTE { FWD dsl RET cable }  lan 10.0.0.0/24 wan 0.0.0.0/0 TCP 80 80  \r\n",
         "<RoutingRule Name=\"web\" ForwardRoutingTable=\"dsl\" ReturnRoutingTable=\"cable\" SourceInterface=\"lan\" "
         "SourceNetwork=\"10.0.0.0/24\" DestinationInterface=\"wan\" DestinationNetwork=\"0.0.0.0/0\" "
         "Service=\"AutoRuleService_0\" />\r\n"},
        {"ROUTE { FWD cable }  lan 10.0.0.0/24 wan 0.0.0.0/0 ICMP All \r\n",
         "<RoutingRule Name=\"RoutingRule_1\" ForwardRoutingTable=\"cable\" ReturnRoutingTable=\"main\" "
         "SourceInterface=\"lan\" SourceNetwork=\"10.0.0.0/24\" DestinationInterface=\"wan\" "
         "DestinationNetwork=\"0.0.0.0/0\" Service=\"all_icmp\" />\r\n"},
        {"ROUTE { }  SCHEDULE { TIMESPEC { MON 08-17  }  }  lan 10.0.0.0/24 any 0.0.0.0/0 All \r\n",
         "<RoutingRule Name=\"RoutingRule_3\" ForwardRoutingTable=\"main\" ReturnRoutingTable=\"main\" "
         "SourceInterface=\"lan\" SourceNetwork=\"10.0.0.0/24\" DestinationInterface=\"any\" "
         "DestinationNetwork=\"0.0.0.0/0\" Schedule=\"AutoRuleSchedule_2\" Service=\"all_services\" />\r\n"},
        {"NAME plain ROUTE { }  lan 10.0.0.0/24 wan 0.0.0.0/0 Standard \r\n", nullptr},
    };
    ResetAutoObjectNumber();
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(At(i)->Validate()) << i << " " << At(i)->GetErrorText().Str();
        EXPECT_EQ(cases[i].line, At(i)->GetCfgText().Str()) << i;
        if (cases[i].element) {
            EXPECT_EQ(cases[i].element, GetCfgItemXml(At(i), CFGWRITE_XML).Str()) << i;
        }
    }
    // The log note once however many rules are written; two unnamed rules never share a name.
    FlushCfgMessages();
    const std::string xml = Write(CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS, {"PBRRULES"});
    const std::string note = "Log is not configurable in 8.x";
    EXPECT_NE(std::string::npos, xml.find(note)) << xml;
    EXPECT_EQ(xml.find(note), xml.rfind(note)) << xml;
    EXPECT_NE(xml.find("Name=\"RoutingRule_1\""), xml.find("Name=\"RoutingRule_3\"")) << xml;
    EXPECT_NE(std::string::npos, xml.find("<ServiceTCPUDP Type=\"TCP\" SourcePorts=\"0-65535\" DestinationPorts=\"80\" "
                                          "Name=\"AutoRuleService_0\" "))
        << xml;
    EXPECT_NE(std::string::npos, xml.find("<ScheduleProfile Name=\"AutoRuleSchedule_2\" ")) << xml;
}

// The shared hostile texts as rule names and as the table names the rules give (names no
// table answers, so the XML's WARNING names them inside a comment): the XML stays well formed.
TEST_F(PbrRules, HostileNamesKeepTheXmlWellFormed)
{
    if (!fltest::RequirePeerTool("xmllint") || !fltest::RequirePeerTool("python3")) return;
    const std::vector<std::string>& texts = fltest::HostileTexts();
    MakeWithRules();
    std::vector<CfgRuleRec> records;
    for (const std::string& text : texts)
        records.push_back(Rule(text.c_str(), "All", text.c_str(), "dsl"));
    LoadRules(records);
    ASSERT_EQ(static_cast<int>(texts.size()), m_rules->GetItemCount());
    const std::string xml = Write(CFGWRITE_XML, {"PBRRULES"});
    EXPECT_EQ("", fltest::XmlProblems(xml));
    size_t warnings = 0;
    for (size_t at = xml.find("is not known; the rule routes through main."); at != std::string::npos;
         at = xml.find("is not known; the rule routes through main.", at + 1))
        ++warnings;
    EXPECT_EQ(texts.size(), warnings) << xml;
}

// A table name no table answers leaves the reference empty (the rule routes through main in
// 9.x), marks the line, and is named by the check and by a WARNING of the XML; a service word
// that names nothing leaves the element's Service empty.
TEST_F(PbrRules, UnknownTablesAndServicesAreNamedNotLost)
{
    MakeWithRules();
    LoadRules({Rule("lost", "TCP", "nowhere"), Rule("nosvc", "whatever")});
    EXPECT_EQ((std::vector<uint32_t>{40, 41}), m_doc->GetErrorLines());
    EXPECT_EQ(nullptr, At(0)->GetForwardTable());
    EXPECT_FALSE(At(0)->Validate());
    EXPECT_EQ("The routing table nowhere does not exist.", At(0)->GetErrorText().Str());
    EXPECT_FALSE(At(1)->Validate());
    EXPECT_EQ("No valid service is specified for this rule.", At(1)->GetErrorText().Str());
    FlushCfgMessages();
    const std::string xml = Write(CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS, {"PBRRULES"});
    EXPECT_NE(std::string::npos, xml.find("<!-- WARNING: lost: routing table nowhere is not known; the rule routes "
                                          "through main. -->"))
        << xml;
    EXPECT_NE(std::string::npos, xml.find("<RoutingRule Name=\"nosvc\" ")) << xml;
    EXPECT_NE(std::string::npos, xml.find("Service=\"\" />")) << xml;
    EXPECT_EQ(std::string::npos, xml.find("<Service ")) << xml;
}

// Rules of another action than ROUTE (the parser makes none) are counted in a WARNING, not
// dropped without a word.
TEST_F(PbrRules, OtherActionsAreCountedInAWarning)
{
    MakeWithRules();
    CfgRuleRec other = Rule("odd", "All");
    Put(other.action, "Allow");
    LoadRules({Rule("ok", "All"), other});
    EXPECT_EQ(1, m_rules->GetItemCount());
    EXPECT_EQ((std::vector<uint32_t>{41}), m_doc->GetErrorLines());
    FlushCfgMessages();
    const std::string xml = Write(CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS, {"PBRRULES"});
    EXPECT_NE(std::string::npos, xml.find("<!-- WARNING: PBRRULES: 1 entries are not ROUTE rules; left out. -->")) << xml;
}

}  // namespace
