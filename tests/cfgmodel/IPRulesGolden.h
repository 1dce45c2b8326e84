// The LOGHOSTS and RULES goldens (golden/log-receivers-8.66.*, log-receivers-8.70.* and
// ip-rules.*): the objects they name (kHead), their 8.x text (kText), which the fake's rows copy
// and the real parser reads, and the writers of the sections. Both loads must write the same
// goldens; FL_UPDATE_GOLDENS=1 writes them anew (review the diff).
#pragma once

#include <string>

#include "tests/cfgmodel/RoutingGolden.h"
#include "tests/cfgmodel/RulesSectionsGolden.h"

namespace iprulesgolden {

// Lines 1 to 24.
inline const std::string kHead =
    routinggolden::kInterfaces +
    "NETOBJECTS\r\n"
    "  lannet 10.0.0.0/24\r\n"
    "  web 10.1.0.5\r\n"
    "  farm 10.1.0.10 - 10.1.0.12\r\n"
    "  loghost 10.0.0.9\r\n"
    "END\r\n"
    "SERVICES\r\n"
    "  http TCP DEST 80\r\n"
    "END\r\n"
    "SCHEDULES\r\n"
    "  office TIMESPEC { MON 08-17 }\r\n"
    "END\r\n"
    "PIPES\r\n"
    "  NAME p1 LIMITS { total kbps 1000 }\r\n"
    "  NAME p2 LIMITS { total kbps 2000 }\r\n"
    "END\r\n"
    "NATPOOL\r\n"
    "  NAME pool1 IPRANGE 192.0.2.10-192.0.2.20 TYPE STATEFUL\r\n"
    "END\r\n";

// Lines from 25 on: a second routing table, receivers of every kind, and a main rule set with
// every action the parser takes there, a Goto into a rule set of its own and that rule set.
inline const std::string kText =
    "ROUTES\r\n"
    "  PBRTABLE isp ORDERING FIRST\r\n"
    "  wan 0.0.0.0/0 192.0.2.253\r\n"
    "END\r\n"
    "LOGHOSTS\r\n"
    "  # the syslog servers\r\n"
    "  NAME s1 SYSLOG loghost { FACILITY local3 }\r\n"
    "  NAME s2 SYSLOG 10.0.0.10 { FACILITY mail PORT 1514 } PBRTABLE isp SEVERITYFILTER { emerg alert crit err }\r\n"
    "  INCLUDE 300000\r\n"
    "  INCLUDE 300017 notice COMMENT \"dropped \\\"packets\\\"\"\r\n"
    "  EXCLUDE 4 *\r\n"
    "  NAME f1 FWLOG 10.0.0.11 { PORT 512 } SEVERITYFILTER { }\r\n"
    "  NAME t1 SNMP2C 10.0.0.12 { COMMUNITY \"pub \\\\ lic\" PORT 1162 REPEAT 4 }\r\n"
    "REM NAME old FWLOG 10.0.0.14 { }\r\n"
    "  NAME g GROUP { s1 f1 }\r\n"
    "  # after the last receiver\r\n"
    "END\r\n"
    "RULES\r\n"
    "  # the office\r\n"
    "  NAME out ALLOW XLOG { Dest s1 notice } SCHEDULE { NAME office } lan lannet wan 0.0.0.0/0 http\r\n"
    "  NAME in DROP LOG wan 0.0.0.0/0 any 0.0.0.0/0 ALL\r\n"
    "  NAME rej REJECT lan lannet dmz 10.1.0.0/24 ICMP Echo\r\n"
    "  NAME fast FWDFAST lan 10.0.0.0/24 dmz 10.1.0.0/24 TCP NONEW 1024 65535 22 22\r\n"
    "  NAME hide NAT SECURE {} lan lannet wan 0.0.0.0/0 TCP SYNRELAY {} ICMPRET {} 80 80 SETSRC 192.0.2.30 1000\r\n"
    "  NAME pooled NAT lan 10.0.0.0/24, 10.0.1.0/24 wan 0.0.0.0/0 ALL SETSRC NATPOOL pool1\r\n"
    "  NAME pub SAT XLOG { Dest g info } any 0.0.0.0/0 any 192.0.2.5 TCP ALL SETDEST web 8080\r\n"
    "  NAME one SAT any 0.0.0.0/0 any 192.0.2.0/28 ALL SETDEST { SATMETHOD ALLTOONE } web\r\n"
    "  NAME slb SAT any 0.0.0.0/0 any 192.0.2.6 TCP ALL SETDEST { SATMETHOD LOADBALANCE MONITOR TCP { INTERVAL 5000 "
    "MAXLOSS 3 PORTS 80,443 } MONITOR PING { INTERVAL 2000 MAXLOSS 2 } STICKINESS NET { NETSIZE 24 IDLETIMEOUT 40 "
    "MAXSLOTS 100 } DISTRIBUTION CONNECTIONRATE { WINDOWTIME 20 } MONITORPBRTABLE isp } farm 80\r\n"
    "  NAME mux SAT any 0.0.0.0/0 any 239.1.1.1 ALL MULTIPLEX { IFACE lan IPADDR 10.0.0.1 }, { IPADDR 10.0.0.2 }, "
    "{ IFACE dmz }\r\n"
    "  NAME shaped ALLOW PIPE { FWDCHAIN { p1 p2 } } SCHEDULE { TIMESPEC { MON 08-17 } } lan lannet any 0.0.0.0/0 "
    "UDP 1000 2000 53 53\r\n"
    "  NAME jump GOTO { TABLE web-set } lan lannet any 0.0.0.0/0 ALL\r\n"
    "REM DROP lan 0.0.0.0/0 any 0.0.0.0/0 IPPROTO 47\r\n"
    "RULESET web-set\r\n"
    "  # into the web servers\r\n"
    "  NAME to-web ALLOW lan lannet dmz web http\r\n"
    "  RETURN any 0.0.0.0/0 any 0.0.0.0/0 ALL\r\n"
    "END\r\n";

// LOGHOSTS as the document writes it, in 8.x text with full descriptions (flags 0) or as XML
// with the wizard's flags.
inline std::string WriteReceivers(CFWCfg& doc, int flags) { return WriteSections(doc, flags, {"LOGHOSTS"}); }

// The main rule set and the rule sets of their own, followed by the auto-created objects the
// rules made.
inline std::string WriteRules(CFWCfg& doc, int flags)
{
    return WriteSections(doc, flags, {"RULES", "RULE_TABLES", "AUTOCREATED_XMLOBJECTS"});
}

}  // namespace iprulesgolden
