// The rows the parser makes of the routing and rule goldens' texts (RoutingGolden.h and
// IPRulesGolden.h, checked over the real parser by RoutingRulesGoldensTest.cpp), handed out by
// the fake: the same goldens.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "IfaceFixture.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/logs/CFWCfgLogReceiver.h"
#include "cfgmodel/routing/CFWCfgRoutes.h"
#include "tests/cfgmodel/IPRulesGolden.h"
#include "tests/cfgmodel/RoutingGolden.h"
#include "tests/support/CfgParserFake.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

namespace {

using ifacetest::Put;

// Builds by hand the rows that the real parser would make of the golden texts, queues them in the
// fake, loads a document with the same text and compares what it writes with the goldens. Each row
// carries the line its statement has in the text, so adding or removing a line in a golden's text
// means renumbering the rows below it. Some rows point at objects instead of holding them. Those
// objects live in the fixture's vectors or in the test body and must outlast the loads.
class RoutingRulesRecords : public ifacetest::SectionsFixture {
protected:
    // Gives the fake's own pending parse by reference, so the helpers below and the test bodies
    // all add to the same rows. They must be complete before Load runs.
    cfgfake::NextParse& Next() { return cfgfake::Next(); }

    // The rows' texts are literals: they outlive every load of a test.

    // The interfaces lan, wan and dmz on lines 2 to 4, as every golden's head has them.
    void Interfaces()
    {
        Next().ifaces.push_back({CfgOrigin{0, 2}, ifacetest::Iface("lan", "BUILTIN", "10.0.0.1", "10.0.0.255")});
        Next().ifaces.push_back({CfgOrigin{0, 3}, ifacetest::Iface("wan", "BUILTIN", "192.0.2.1", "192.0.2.255")});
        Next().ifaces.push_back({CfgOrigin{0, 4}, ifacetest::Iface("dmz", "BUILTIN", "10.1.0.1", "10.1.0.255")});
    }
    void NetObject(const char* name, const char* address, int32_t line)
    {
        CfgNetObjectRec rec{};
        Put(rec.name, name);
        rec.address = address;
        // The value-initialised record leaves its pointers null, so an absent text is set to an
        // empty string here.
        rec.userAuth = "";
        Next().netObjects.push_back({CfgOrigin{0, line}, rec});
    }
    // "http TCP DEST 80".
    void Http(int32_t line)
    {
        // The service row keeps just a pointer to its definition, so the definition is made on the
        // heap and owned by the fixture. It stays at the same address when m_defs grows.
        m_defs.push_back(std::make_unique<CfgServiceDef>());
        CfgServiceDef& def = *m_defs.back();
        std::memset(&def, 0, sizeof def);
        def.type = CfgService_Ports;
        def.tcp = 1;
        // The text names no source port, which the row expresses as the full range 0 to 65535,
        // while DEST 80 becomes a range whose two ends are equal.
        def.src = {0, 65535};
        def.dest = {80, 80};
        CfgServiceRec rec{};
        Put(rec.name, "http");
        rec.definition = &def;
        Next().services.push_back({CfgOrigin{0, line}, rec});
    }
    // "office TIMESPEC { MON 08-17 }".
    void Office(int32_t line)
    {
        CfgScheduleRec office{};
        Put(office.name, "office");
        office.line = static_cast<uint32_t>(line);
        // Times are minutes from midnight: 08 is 8 * 60 = 480 and 17 is 17 * 60 = 1020. Index 0 is
        // Monday, and the 1 after the ranges matches the single range given.
        office.days[0] = {{{480, 1020}}, 1};
        Next().schedules.push_back({CfgOrigin{0, line}, office});
    }
    // The ordering is a number in the row: the routing golden's ORDERING FIRST is 1 and its
    // ORDERING ONLY is 2. A table's routes are queued separately, in the fake's routes under the
    // same name.
    void Table(const char* name, int32_t ordering, int32_t noIfaceRoutes, int32_t line)
    {
        CfgRouteTableRec table{};
        Put(table.name, name);
        table.ordering = ordering;
        table.noIfaceRoutes = noIfaceRoutes;
        Next().routeTables.push_back({CfgOrigin{0, line}, table});
    }
    // Makes a route with no options, which the tests then extend. The interface and gateway are
    // copied into the record, but network is kept as a pointer, so it needs a text that outlives
    // the load.
    static CfgRouteRec Route(const char* iface, const char* network, const char* gateway = "")
    {
        CfgRouteRec r{};
        Put(r.iface, iface);
        r.network = network;
        Put(r.gateway, gateway);
        r.proxyArp = "";
        // Stands for a route without REQREACHABLE; a zero would read as a given number.
        r.reqReachable = -1;
        return r;
    }
    // Makes a monitored host with the values used when the text leaves out INTERVAL, SAMPLE,
    // MAXLOSS and MAXLATENCY. The fixture keeps ownership, and the returned pointer stays good
    // while more hosts are added, because the vector moves its unique_ptrs and not the hosts.
    CfgRouteHost* Host(uint32_t protocol, const char* address)
    {
        m_hosts.push_back(std::make_unique<CfgRouteHost>());
        CfgRouteHost* host = m_hosts.back().get();
        std::memset(host, 0, sizeof *host);
        host->protocol = protocol;
        Put(host->addressText, address);
        host->interval = 10;
        host->sample = 10;
        host->maxLoss = 2;
        host->maxLatency = 800;
        return host;
    }
    // Makes a rule with the fields every rule here needs; the tests overwrite what a particular
    // rule states. The interface and network arguments are kept as pointers, while name, action
    // and service are copied into the record.
    static CfgRuleRec Rule(const char* name, const char* action, const char* srcIface, const char* srcNet,
                           const char* dstIface, const char* dstNet, const char* service)
    {
        CfgRuleRec r{};
        Put(r.name, name);
        Put(r.action, action);
        r.srcIface = srcIface;
        r.srcNet = srcNet;
        r.dstIface = dstIface;
        r.dstNet = dstNet;
        Put(r.service, service);
        // With the low end left at 0 this covers every source port. The destination range stays 0
        // to 0, so a rule that names a destination port must set both of its ends.
        r.srcPortHigh = 65535;
        // A rule that lists ICMP types must clear this before setting the types' own fields, as
        // the ICMP rules with Echo do.
        r.icmpAll = 1;
        // The SAT rules keep this value; the NAT rules set it to 0.
        r.translationSide = 1;
        return r;
    }

    // The text has to be the one the queued rows describe. The rows set here hold line numbers but
    // none of the comment lines, which are found in the text alone.
    std::unique_ptr<CFWCfg> Load(const std::string& text, uint32_t firmware)
    {
        return fltest::LoadDocument(text, {.firmware = firmware});
    }
    // Writes the document twice, as 8.x text with flags 0 and as XML with 0x102, and compares each
    // with the golden of that extension. A mismatch does not stop the loop, so one run reports
    // both. Unlike its namesake over the real parser, it does not load the written text again, as
    // that would need another set of rows.
    void ExpectGoldens(CFWCfg& doc, const char* base, std::string (*write)(CFWCfg&, int))
    {
        EXPECT_FALSE(doc.IsTextModeOnly()) << base;
        for (int flags : {0, 0x102}) {
            const std::string name = std::string(base) + (flags ? ".xml" : ".cfg");
            // Clears what the load or the previous write reported, so that each golden sees just
            // the messages of its own write.
            FlushCfgMessages();
            const std::string written = write(doc, flags);
            EXPECT_TRUE(fltest::Golden(std::string("tests/cfgmodel/golden/") + name, written));
        }
        FlushCfgMessages();
    }

    // Owns the service definitions that the service rows point to.
    std::vector<std::unique_ptr<CfgServiceDef>> m_defs;
    std::vector<std::unique_ptr<CfgRouteHost>> m_hosts;
    // Holds the pointer arrays that monitored routes refer to. When the outer vector grows, the
    // inner vectors are moved and keep their buffers, so a data() pointer taken earlier remains
    // valid as long as its list is not changed.
    std::vector<std::vector<const CfgRouteHost*>> m_hostLists;
};

TEST_F(RoutingRulesRecords, RoutesTablesAndRulesGiveTheGoldens)
{
    Interfaces();
    NetObject("lannet", "10.0.0.0/24", 7);
    NetObject("isp-gw", "192.0.2.254", 8);
    Http(11);
    Office(14);

    Table("", 0, 0, 0);
    Table("dsl", 2, 1, 28);
    Table("cable", 1, 0, 33);
    auto& main = Next().routes[""];
    main.push_back({CfgOrigin{0, 18}, Route("lan", "lannet")});
    CfgRouteRec out = Route("wan", "0.0.0.0/0", "isp-gw");
    out.metric = 10;
    out.proxyArp = "lan, dmz";
    main.push_back({CfgOrigin{0, 19}, out});
    CfgRouteRec all = Route("dmz", "10.1.0.0/24");
    all.proxyArp = "ALL";
    Put(all.localIp, "10.1.0.1");
    main.push_back({CfgOrigin{0, 20}, all});
    // A SWITCHED route names its interfaces in a list of its own and leaves the single interface
    // empty.
    CfgRouteRec switched = Route("", "10.5.0.0/24");
    switched.switched = "lan, dmz";
    main.push_back({CfgOrigin{0, 21}, switched});
    CfgRouteHost* tcp = Host(CFGROUTE_HOST_TCP, "198.51.100.10");
    tcp->port = 443;
    tcp->required = 1;
    tcp->interval = 5;
    tcp->sample = 20;
    tcp->maxLoss = 3;
    tcp->maxLatency = 400;
    CfgRouteHost* http = Host(CFGROUTE_HOST_HTTP, "");
    Put(http->url, "http://198.51.100.11/up");
    Put(http->responseData, "b2s=");
    // The hosts stand in the order of the text: ICMP, TCP, HTTP. The TCP host overrides all four
    // defaults from Host, and the other two keep them.
    m_hostLists.push_back({Host(CFGROUTE_HOST_ICMP, "198.51.100.9"), tcp, http});
    CfgRouteRec monitored = Route("wan", "198.51.100.0/24", "192.0.2.253");
    // One bit for each kind of monitoring in the text; the HOST blocks together give a single bit,
    // and the hosts themselves follow in the list.
    monitored.monitor = CFGROUTE_MONITOR_IFACE | CFGROUTE_MONITOR_ARP | CFGROUTE_MONITOR_HOST;
    // The interval has a separate flag that tells a given ARPINTERVAL from an absent one, so the
    // two are set together.
    monitored.arpIntervalSet = 1;
    monitored.arpInterval = 500;
    monitored.gracePeriod = 30;
    monitored.reqReachable = 2;
    monitored.hosts = m_hostLists.back().data();
    // Must equal the length of the list above, since the row holds a bare pointer that does not
    // tell its size.
    monitored.hostCount = 3;
    main.push_back({CfgOrigin{0, 22}, monitored});
    CfgRouteRec ping = Route("wan", "203.0.113.0/24", "192.0.2.253");
    ping.monitor = CFGROUTE_MONITOR_PING;
    ping.pingIntervalSet = 1;
    ping.pingInterval = 1000;
    // The 1 in the origin marks a line disabled with REM. The row is still handed out, because the
    // goldens keep disabled lines too.
    main.push_back({CfgOrigin{1, 23}, ping});
    Next().routes["dsl"] = {{CfgOrigin{0, 29}, Route("wan", "0.0.0.0/0", "192.0.2.250")},
                            {CfgOrigin{0, 30}, Route("lan", "lannet")}};
    CfgRouteRec cable = Route("dmz", "0.0.0.0/0", "10.1.0.254");
    cable.metric = 5;
    Next().routes["cable"] = {{CfgOrigin{0, 34}, cable}, {CfgOrigin{1, 35}, Route("lan", "10.9.0.0/24")}};

    CfgRuleRec web = Rule("web", "Route", "lan", "lannet", "any", "0.0.0.0/0", "http");
    web.fwdTable = "dsl";
    web.retTable = "dsl";
    Next().pbrRules.push_back({CfgOrigin{0, 39}, web});
    CfgRuleRec timed = Rule("", "Route", "lan", "lannet", "wan", "0.0.0.0/0", "TCP");
    // This rule has FWD but no RET, so retTable stays unset.
    timed.fwdTable = "cable";
    timed.dstPortLow = timed.dstPortHigh = 80;
    // A schedule written inside the rule is stored in the rule's row, whereas the dns rule below
    // refers to office by name.
    timed.schedule.isInline = 1;
    timed.schedule.days[0] = {{{480, 1020}}, 1};
    Next().pbrRules.push_back({CfgOrigin{0, 40}, timed});
    CfgRuleRec dns = Rule("dns", "Route", "dmz", "10.1.0.0/24", "any", "0.0.0.0/0", "UDP");
    dns.fwdTable = "cable";
    dns.retTable = "dsl";
    Put(dns.scheduleName, "office");
    dns.srcPortLow = 1000;
    dns.srcPortHigh = 2000;
    dns.dstPortLow = dns.dstPortHigh = 53;
    Next().pbrRules.push_back({CfgOrigin{0, 41}, dns});
    CfgRuleRec echo = Rule("", "Route", "lan", "10.0.0.0/24", "any", "0.0.0.0/0", "ICMP");
    echo.fwdTable = "dsl";
    echo.icmpAll = 0;
    echo.icmpEchoRequest = 1;
    echo.icmpTimeExceeded = 1;
    Next().pbrRules.push_back({CfgOrigin{1, 42}, echo});
    // An empty ROUTE block still gives the action Route, with neither table set.
    Next().pbrRules.push_back({CfgOrigin{0, 43}, Rule("", "Route", "lan", "lannet", "any", "0.0.0.0/0", "All")});

    auto doc = Load(routinggolden::kHead + routinggolden::kText, 8700000);
    ExpectGoldens(*doc, "routes-pbr", routinggolden::Write);
}

TEST_F(RoutingRulesRecords, ReceiversAndRulesGiveTheGoldens)
{
    Interfaces();
    NetObject("lannet", "10.0.0.0/24", 7);
    NetObject("web", "10.1.0.5", 8);
    NetObject("farm", "10.1.0.10 - 10.1.0.12", 9);
    NetObject("loghost", "10.0.0.9", 10);
    Http(13);
    Office(16);
    for (const char* name : {"p1", "p2"}) {
        CfgPipeRec pipe{};
        Put(pipe.name, name);
        Put(pipe.minPrecedence, "0");
        Put(pipe.defPrecedence, "0");
        Put(pipe.maxPrecedence, "7");
        Put(pipe.grouping, "None");
        // Both sets of limits start without a limit in all nine slots. The one real limit is set
        // after this loop, which would otherwise overwrite it.
        for (CfgPipeLimitsRec* limits : {&pipe.limits, &pipe.userLimits})
            for (int i = 0; i < 9; ++i) {
                limits->bitRates[i] = kCfgPipeNoLimit;
                limits->packetRates[i] = 0xFFFFFFFFu;
            }
        pipe.limits.bitRates[0] = name[1] == '1' ? 1000 : 2000;
        pipe.dynamicBalancing = -1;
        Next().pipes.push_back({CfgOrigin{0, name[1] == '1' ? 19 : 20}, pipe});
    }
    CfgNatPoolRec pool{};
    Put(pool.name, "pool1");
    pool.addressRange = "192.0.2.10-192.0.2.20";
    pool.flags = 0x08;
    pool.proxyArp = "";
    Next().natPools.push_back({CfgOrigin{0, 23}, pool});
    Table("", 0, 0, 0);
    Table("isp", 1, 0, 26);
    Next().routes["isp"] = {{CfgOrigin{0, 27}, Route("wan", "0.0.0.0/0", "192.0.2.253")}};

    // LOGHOSTS: the exceptions in ascending id order, as the parser keeps them.
    auto receiver = [](int32_t kind, const char* name, const char* address, uint16_t port) {
        CfgLogReceiverRec r{};
        r.kind = kind;
        Put(r.name, name);
        Put(r.address, address);
        r.port = port;
        r.defaultFilter = 1;
        r.severityFilter = 0x7F;
        return r;
    };
    auto& receivers = Next().logReceivers;
    CfgLogReceiverRec s1 = receiver(CFGLOG_SYSLOG, "s1", "loghost", 514);
    Put(s1.facility, "local3");
    receivers.push_back({CfgOrigin{0, 31}, s1});
    // The exceptions are declared last to first because each one takes the address of its
    // successor: 300000 points to 300017, which points to 400000. They are locals of the test
    // body, so they live through all three loads below.
    CfgLogIdFilter exclude{nullptr, nullptr, 0, 400000, -1, ""};
    CfgLogIdFilter notice{nullptr, &exclude, 1, 300017, 5, "dropped \"packets\""};
    CfgLogIdFilter category{nullptr, &notice, 1, 300000, 100, ""};
    CfgLogReceiverRec s2 = receiver(CFGLOG_SYSLOG, "s2", "10.0.0.10", 1514);
    Put(s2.facility, "mail");
    Put(s2.routingTable, "isp");
    s2.defaultFilter = 0;
    s2.severityFilter = 0x0F;
    s2.messageFilters = &category;
    receivers.push_back({CfgOrigin{0, 32}, s2});
    CfgLogReceiverRec f1 = receiver(CFGLOG_FWLOG, "f1", "10.0.0.11", 512);
    f1.defaultFilter = 0;
    f1.severityFilter = 0;
    receivers.push_back({CfgOrigin{0, 36}, f1});
    CfgLogReceiverRec t1 = receiver(CFGLOG_SNMP2C, "t1", "10.0.0.12", 1162);
    Put(t1.community, "pub \\ lic");
    t1.repeat = 4;
    receivers.push_back({CfgOrigin{0, 37}, t1});
    receivers.push_back({CfgOrigin{1, 38}, receiver(CFGLOG_FWLOG, "old", "10.0.0.14", 999)});
    CfgLogReceiverRec g{};
    g.kind = CFGLOG_GROUP;
    Put(g.name, "g");
    g.memberCount = 2;
    receivers.push_back({CfgOrigin{0, 39}, g});
    // Runs parallel to the receivers by position: g was pushed sixth, so its members are the sixth
    // entry and the five ordinary receivers have empty ones. A receiver inserted before g needs an
    // entry here as well.
    Next().logReceiverMembers = {{}, {}, {}, {}, {}, {"s1", "f1"}};

    // RULES and the rule set web-set.
    CfgRuleTableRec set{};
    Put(set.name, "web-set");
    Next().ruleTables.push_back({CfgOrigin{0, 57}, set});
    auto& rules = Next().rules[""];
    CfgRuleRec out = Rule("out", "Allow", "lan", "lannet", "wan", "0.0.0.0/0", "http");
    Put(out.logOptions.receiver, "s1");
    Put(out.logOptions.severity, "notice");
    Put(out.scheduleName, "office");
    rules.push_back({CfgOrigin{0, 44}, out});
    CfgRuleRec in = Rule("in", "Drop", "wan", "0.0.0.0/0", "any", "0.0.0.0/0", "All");
    Put(in.logOptions.receiver, "All");
    Put(in.logOptions.severity, "default");
    rules.push_back({CfgOrigin{0, 45}, in});
    CfgRuleRec rej = Rule("rej", "Reject", "lan", "lannet", "dmz", "10.1.0.0/24", "ICMP");
    rej.icmpAll = 0;
    rej.icmpEchoRequest = 1;
    rules.push_back({CfgOrigin{0, 46}, rej});
    CfgRuleRec fast = Rule("fast", "FwdFast", "lan", "10.0.0.0/24", "dmz", "10.1.0.0/24", "TCP");
    fast.noNew = 1;
    // The high end stays at 65535 from Rule, which makes the source range 1024 to 65535.
    fast.srcPortLow = 1024;
    fast.dstPortLow = fast.dstPortHigh = 22;
    rules.push_back({CfgOrigin{0, 47}, fast});
    CfgRuleRec hide = Rule("hide", "NAT", "lan", "lannet", "wan", "0.0.0.0/0", "TCP");
    hide.secure = 1;
    hide.synRelay = 1;
    hide.icmpReturn = 1;
    hide.dstPortLow = hide.dstPortHigh = 80;
    // Replaces the 1 from Rule, because this NAT rule translates the other side than the SAT rules
    // do.
    hide.translationSide = 0;
    Put(hide.newAddress, "192.0.2.30");
    hide.newPort = 1000;
    rules.push_back({CfgOrigin{0, 48}, hide});
    CfgRuleRec pooled = Rule("pooled", "NAT", "lan", "10.0.0.0/24, 10.0.1.0/24", "wan", "0.0.0.0/0", "All");
    pooled.translationSide = 0;
    Put(pooled.natPool, "pool1");
    rules.push_back({CfgOrigin{0, 49}, pooled});
    CfgRuleRec pub = Rule("pub", "SAT", "any", "0.0.0.0/0", "any", "192.0.2.5", "TCP");
    Put(pub.logOptions.receiver, "g");
    Put(pub.logOptions.severity, "info");
    // With the low end still 0, the rule covers every destination port.
    pub.dstPortHigh = 65535;
    Put(pub.newAddress, "web");
    pub.newPort = 8080;
    rules.push_back({CfgOrigin{0, 50}, pub});
    CfgRuleRec one = Rule("one", "SAT", "any", "0.0.0.0/0", "any", "192.0.2.0/28", "All");
    Put(one.newAddress, "web");
    one.satMethod = 1;
    rules.push_back({CfgOrigin{0, 51}, one});
    CfgRuleRec slb = Rule("slb", "SAT", "any", "0.0.0.0/0", "any", "192.0.2.6", "TCP");
    slb.dstPortHigh = 65535;
    slb.satMethod = 2;
    slb.newPort = 80;
    slb.slbServers = "farm";
    slb.tcpMonitorSet = 1;
    // The last number matches the ports listed before it, two here and none in the ping monitor.
    slb.tcpMonitor = {1, 0, 5000, 3, {80, 443}, 2};
    slb.pingMonitorSet = 1;
    slb.pingMonitor = {0, 0, 2000, 2, {}, 0};
    slb.stickiness = 1;
    slb.netSize = 24;
    slb.idleTimeout = 40;
    slb.maxSlots = 100;
    slb.distribution = 1;
    slb.windowTime = 20;
    slb.monitorTable = "isp";
    rules.push_back({CfgOrigin{0, 52}, slb});
    // The parser's order: last written first.
    CfgMultiplexTarget targets{{{"dmz", "0.0.0.0"}, {nullptr, "10.0.0.2"}, {"lan", "10.0.0.1"}}};
    CfgRuleRec mux = Rule("mux", "SAT", "any", "0.0.0.0/0", "any", "239.1.1.1", "All");
    mux.satMethod = 3;
    mux.multiplexTargets = &targets;
    rules.push_back({CfgOrigin{0, 53}, mux});
    CfgRuleRec shaped = Rule("shaped", "Allow", "lan", "lannet", "any", "0.0.0.0/0", "UDP");
    // Must match the number of chain entries filled in below, which name the pipes queued above.
    shaped.fwdChainCount = 2;
    Put(shaped.fwdChain[0], "p1");
    Put(shaped.fwdChain[1], "p2");
    shaped.schedule.isInline = 1;
    shaped.schedule.days[0] = {{{480, 1020}}, 1};
    shaped.srcPortLow = 1000;
    shaped.srcPortHigh = 2000;
    shaped.dstPortLow = shaped.dstPortHigh = 53;
    rules.push_back({CfgOrigin{0, 54}, shaped});
    CfgRuleRec jump = Rule("jump", "Goto", "lan", "lannet", "any", "0.0.0.0/0", "All");
    Put(jump.gotoTable, "web-set");
    rules.push_back({CfgOrigin{0, 55}, jump});
    CfgRuleRec gre = Rule("", "Drop", "lan", "0.0.0.0/0", "any", "0.0.0.0/0", "IPProto");
    // Protocol 47 is GRE.
    gre.ipProtocol = 47;
    rules.push_back({CfgOrigin{1, 56}, gre});
    // The key must match the name of the rule table queued above, which is also the target of the
    // jump rule.
    Next().rules["web-set"] = {{CfgOrigin{0, 59}, Rule("to-web", "Allow", "lan", "lannet", "dmz", "web", "http")},
                               {CfgOrigin{0, 60}, Rule("", "Return", "any", "0.0.0.0/0", "any", "0.0.0.0/0", "All")}};

    const std::string text = iprulesgolden::kHead + iprulesgolden::kText;
    struct Golden {
        uint32_t firmware;
        const char* base;
        std::string (*write)(CFWCfg&, int);
    } const goldens[] = {
        {8660000, "log-receivers-8.66", iprulesgolden::WriteReceivers},
        {8700000, "log-receivers-8.70", iprulesgolden::WriteReceivers},
        {8660000, "ip-rules", iprulesgolden::WriteRules},
    };
    // Each load takes the rows over; the same rows serve the next.
    const cfgfake::NextParse rows = Next();
    for (const Golden& golden : goldens) {
        SCOPED_TRACE(golden.base);
        // Copies the saved rows instead of moving them, so they remain for the next round.
        // Pointers inside are copied as they are, so all three loads share the same definitions,
        // filters and multiplex targets.
        Next() = rows;
        auto doc = Load(text, golden.firmware);
        ExpectGoldens(*doc, golden.base, golden.write);
    }
}

}  // namespace
