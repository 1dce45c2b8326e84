// The ROUTES, PBR_TABLES and PBRRULES goldens (golden/routes-pbr.cfg and .xml): the objects
// they name (kHead), their 8.x text (kText), which the fake's rows copy and the real parser
// reads, and the writer of the sections. Both loads must write the same goldens;
// FL_UPDATE_GOLDENS=1 writes them anew (review the diff).
#pragma once

#include <string>

#include "tests/cfgmodel/RulesSectionsGolden.h"

namespace routinggolden {

// The interfaces both heads start with, lines 1 to 5.
inline const std::string kInterfaces =
    "IFACES\r\n"
    "  lan BUILTIN { } 10.0.0.1 10.0.0.255\r\n"
    "  wan BUILTIN { } 192.0.2.1 192.0.2.255\r\n"
    "  dmz BUILTIN { } 10.1.0.1 10.1.0.255\r\n"
    "END\r\n";

// Lines 1 to 15.
inline const std::string kHead =
    kInterfaces +
    "NETOBJECTS\r\n"
    "  lannet 10.0.0.0/24\r\n"
    "  isp-gw 192.0.2.254\r\n"
    "END\r\n"
    "SERVICES\r\n"
    "  http TCP DEST 80\r\n"
    "END\r\n"
    "SCHEDULES\r\n"
    "  office TIMESPEC { MON 08-17 }\r\n"
    "END\r\n";

// Lines from 16 on: the main table with every route form, two tables of their own and the rules
// that route through them (named and inline services, named and own schedules).
inline const std::string kText =
    "ROUTES\r\n"
    "  # the office\r\n"
    "  lan lannet\r\n"
    "  wan 0.0.0.0/0 isp-gw METRIC 10 PROXYARP lan, dmz\r\n"
    "  dmz 10.1.0.0/24 0.0.0.0 PROXYARP ALL LOCALIP { 10.1.0.1 }\r\n"
    "  SWITCHED lan, dmz 10.5.0.0/24\r\n"
    "  wan 198.51.100.0/24 192.0.2.253 MONITOR { IFACE ARP ARPINTERVAL 500 GRACEPERIOD 30 REQREACHABLE 2 "
    "HOST { IP 198.51.100.9 PROTO ICMP } HOST { IP 198.51.100.10 PORT 443 REQUIRED yes INTERVAL 5 SAMPLE 20 "
    "MAXLOSS 3 MAXLATENCY 400 PROTO TCP } HOST { PROTO HTTP URL http://198.51.100.11/up RESPONSEDATA b2s= } }\r\n"
    "REM wan 203.0.113.0/24 192.0.2.253 MONITOR { PING PINGINTERVAL 1000 }\r\n"
    "  # after the last route\r\n"
    "END\r\n"
    "ROUTES\r\n"
    "  # the DSL line\r\n"
    "  PBRTABLE dsl ORDERING ONLY NOIFACEROUTES\r\n"
    "  wan 0.0.0.0/0 192.0.2.250\r\n"
    "  lan lannet\r\n"
    "END\r\n"
    "ROUTES\r\n"
    "  PBRTABLE cable ORDERING FIRST\r\n"
    "  dmz 0.0.0.0/0 10.1.0.254 METRIC 5\r\n"
    "REM lan 10.9.0.0/24\r\n"
    "END\r\n"
    "PBRRULES\r\n"
    "  # web traffic over DSL\r\n"
    "  NAME web ROUTE { FWD dsl RET dsl } lan lannet any 0.0.0.0/0 http\r\n"
    "  ROUTE { FWD cable } SCHEDULE { TIMESPEC { MON 08-17 } } lan lannet wan 0.0.0.0/0 TCP 80 80\r\n"
    "  NAME dns ROUTE { FWD cable RET dsl } SCHEDULE { NAME office } dmz 10.1.0.0/24 any 0.0.0.0/0 UDP 1000 2000 53 53\r\n"
    "REM ROUTE { FWD dsl } lan 10.0.0.0/24 any 0.0.0.0/0 ICMP Echo TimeExceed\r\n"
    "  ROUTE { } lan lannet any 0.0.0.0/0 ALL\r\n"
    "  # after the last rule\r\n"
    "END\r\n";

// The sections as the document writes them, in 8.x text with full descriptions (flags 0) or as
// XML with the wizard's flags, followed by the auto-created objects the rules made.
inline std::string Write(CFWCfg& doc, int flags)
{
    return WriteSections(doc, flags, {"ROUTES", "PBR_TABLES", "PBRRULES", "AUTOCREATED_XMLOBJECTS"});
}

}  // namespace routinggolden
