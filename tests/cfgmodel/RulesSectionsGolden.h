// The SERVICES, SCHEDULES and PIPES goldens (golden/services-schedules-pipes.cfg and .xml):
// their 8.x text, which the fake's rows copy and the real parser reads, and the writer of the
// three sections. Both loads must write the same goldens; FL_UPDATE_GOLDENS=1 writes them anew
// (review the diff).
#pragma once

#include <cstdlib>
#include <string>

#include "IoFixture.h"
#include "tests/support/TestSupport.h"

namespace rulesgolden {

inline const char kText[] =
    "SERVICES\r\n"
    "  # ports\r\n"
    "  http TCP DEST 80\r\n"
    "  dns TCPUDP SRC 53,1024-65535 DEST 53\r\n"
    "  ntp UDP DEST 123 SYNRELAY {}\r\n"
    "  ssh TIMEOUT { INITIAL 30 ESTABLISH 3600 } TCP DEST 22 ICMPRET {}\r\n"
    "  ping ICMP TYPE echo TYPECODE dest_unreach 0-3\r\n"
    "  gre IPPROTO PROTO 47,50-51\r\n"
    "  all_ip ALL\r\n"
    "REM basic GROUP SERVICES { http dns ping }\r\n"
    "END\r\n"
    "SCHEDULES\r\n"
    "  office TIMESPEC { MON 08-17 FRI 08:30-12, 13-16:45 }\r\n"
    "  # a season\r\n"
    "  summer TIMESPEC { SAT 00-24 START 2004-06-01 STOP 2004-08-31T23:59:59 }\r\n"
    "END\r\n"
    "PIPES\r\n"
    "  NAME std LIMITS { total kbps 2000 pps 500 } LIMITS { prec 3 kbps 200 pps 50 } PREC { min 1 def 3 max 5 }\r\n"
    "  NAME users USERLIMITS { total kbps 256 } GROUPING { per srcip } DYNAMIC {}\r\n"
    "REM NAME nets USERLIMITS { total kbps 1024 } GROUPING { per destnet netsize 24 }\r\n"
    "  # after the last pipe\r\n"
    "END\r\n";

// The three sections as the document writes them, in 8.x text with full descriptions (flags 0)
// or as XML with the wizard's flags.
inline std::string Write(CFWCfg& doc, int flags) { return WriteSections(doc, flags, {"SERVICES", "SCHEDULES", "PIPES"}); }

}  // namespace rulesgolden
