// The ACCESS, PIPERULES, IGMPSETTINGS and IGMPRULES goldens (golden/rule-sets.cfg and .xml)
// and the rule-table goldens (golden/rule-tables.cfg and .xml): the objects they name (kHead),
// their 8.x texts (kText, kTablesText), which the fake's rows copy and the real parser reads,
// and the writers of the sections. Both loads must write the same goldens; FL_UPDATE_GOLDENS=1
// writes them anew (review the diff).
#pragma once

#include <string>

#include "tests/cfgmodel/RulesSectionsGolden.h"

namespace rulesets {

inline const std::string kHead =
    "NETOBJECTS\r\n  lannet 10.0.0.0/24\r\n  host1 10.0.0.5\r\nEND\r\n"
    "SERVICES\r\n  http TCP DEST 80\r\nEND\r\n"
    "PIPES\r\n  NAME a LIMITS { total kbps 1000 }\r\n  NAME b LIMITS { total kbps 2000 }\r\nEND\r\n"
    "IFACES\r\n  lan BUILTIN { } 10.0.0.1 10.0.0.255\r\n  wan BUILTIN { } 192.0.2.1 192.0.2.255\r\n"
    "  dmz BUILTIN { } 10.1.0.1 10.1.0.255\r\nEND\r\n"
    "IFACEGROUPS\r\n  inside lan, dmz\r\nEND\r\n"
    "SCHEDULES\r\n  office TIMESPEC { MON 08-17 }\r\nEND\r\n";

// Lines from 23 on.
inline const std::string kText =
    "ACCESS\r\n"
    "  # the office\r\n"
    "  NAME office ACCEPT lan lannet\r\n"
    "  EXPECT LOG inside 10.0.0.0/8\r\n"
    "REM DROP XLOG { DEST All err } wan 10.0.0.1, 10.0.0.2\r\n"
    "  # after the last access rule\r\n"
    "END\r\n"
    "PIPERULES\r\n"
    "  NAME web PIPE { fwdchain { a b } retchain { b a } } lan lannet any 0.0.0.0/0 http\r\n"
    "  # fixed precedence, own schedule, inline service\r\n"
    "  PIPE { fwdchain { b } prec { fixed 5 } } SCHEDULE { TIMESPEC { MON 8-17 } } lan lannet wan 0.0.0.0/0 TCP 80 80\r\n"
    "REM PIPE { retchain { a } prec { mapdscp } } SCHEDULE { NAME office } dmz 10.1.0.0/24 0.0.0.0/0 ICMP Echo\r\n"
    "END\r\n"
    "IGMPSETTINGS\r\n"
    "  lan OPTIONS { ROBUSTNESSVARIABLE 3 QUERYINTERVAL 200000 }\r\n"
    "END\r\n"
    "IGMPRULES\r\n"
    "  NAME m1 REPORT SNOOP lan 10.0.0.0/24 dmz 10.1.0.0/24 239.0.0.0/8 host1\r\n"
    "  XLOG { DEST All err } QUERY PROXY lan 0.0.0.0/0 224.0.0.1 239.1.0.0/16 0.0.0.0/0 "
    "SETMGROUP { SATMETHOD ALLTOONE } 239.2.2.2 SETMSRC 10.0.0.7 wan\r\n"
    "REM REPORT DROP lan 0.0.0.0/0 core 0.0.0.0/0 0.0.0.0/0 0.0.0.0/0 FILTER\r\n"
    "  # after the last IGMP rule\r\n"
    "END\r\n";

// The main rule set and two tables with Goto rules between them, from main (the target in
// another letter case) and back; lines from 23 on.
inline const std::string kTablesText =
    "RULES\r\n"
    "  # into the tables\r\n"
    "  NAME toweb GOTO { TABLE WEB } lan lannet any 0.0.0.0/0 http\r\n"
    "  NAME tomail GOTO { TABLE mail } any 0.0.0.0/0 any 0.0.0.0/0 ALL\r\n"
    "  DROP any 0.0.0.0/0 any 0.0.0.0/0 ALL\r\n"
    "  # the web \"servers\"\r\n"
    "  RULESET web\r\n"
    "  NAME web1 ALLOW lan lannet dmz 10.1.0.0/24 http\r\n"
    "  NAME onward GOTO { TABLE Mail } lan lannet any 0.0.0.0/0 ALL\r\n"
    "REM DROP any 0.0.0.0/0 any 0.0.0.0/0 ALL\r\n"
    "  RULESET mail\r\n"
    "  NAME back GOTO { TABLE web } any 0.0.0.0/0 any 0.0.0.0/0 http\r\n"
    "  RETURN any 0.0.0.0/0 any 0.0.0.0/0 ALL\r\n"
    "  # after the last rule\r\n"
    "END\r\n";

inline std::string WriteTables(CFWCfg& doc, int flags)
{
    return WriteSections(doc, flags, {"RULES", "RULE_TABLES", "AUTOCREATED_XMLOBJECTS"});
}

// The sections as the document writes them, in 8.x text with full descriptions (flags 0) or as
// XML with the wizard's flags, followed by the auto-created objects they made.
inline std::string Write(CFWCfg& doc, int flags)
{
    return WriteSections(doc, flags, {"ACCESS", "PIPERULES", "IGMPSETTINGS", "IGMPRULES", "AUTOCREATED_XMLOBJECTS"});
}

}  // namespace rulesets
