// The section table: one row per section of the 8.x text, in the order the phases that go to
// every row follow.
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/sections/CfgDynRouting.h"
#include "cfgparser/sections/CfgIpsec.h"
#include "cfgparser/sections/CfgOspf.h"
#include "cfgparser/sections/CfgSections.h"
#include "cfgparser/sections/CfgUserAuth.h"
#include "cfgparser/engine/ReturnTrue.h"

namespace {

// Words of an interface line whose value is masked, here just PASSWORD. The row hands on a bare
// pointer without a length, so the closing nullptr is what marks the end of this list and of each
// list below.
const char* const kIfacesSecrets[] = {"PASSWORD", nullptr};
// Every other word of an interface line, so that only the password's value is masked.
const char* const kIfacesKeywords[] = {
    "DHCPCLIENT", "MTU", "LOG", "XLOG", "PBR", "NULL", "SINK", "LOOPBACK", "BUILTIN",
    "SHIMADAPTER", "PPPOE", "PPTP", "L2TP", "PPTPSERVER", "L2TPSERVER", "GRE", "slave", "shared",
    "ip", "NOCHB", "DRIVER", "TYPE", "IRQ", "FULL_DUPLEX", "HALF_DUPLEX", "DUPLEX", "MEDIA",
    "PORT", "SLOT", "BUS", "RECVMCAST", "REMOTEIP", "LOCALIP", "CHKSUM", "SESSIONKEY", "OUTERPBR",
    "ENABLED", "AUTONAMES", "AUTOGWNAME", "IPNAME", "BRNAME", "NETNAME", "GWNAME", "HOSTNAME",
    "DNSNAME1", "DNSNAME2", "PREFIP", "ALLOW_STAT_ROUTES", "ALLOW_STATIC_ROUTES", "PREFLEASETIME",
    "ALLOW_IP_COLLISIONS", "ALLOW_NET_COLLISIONS", "DISALLOW_IP_CONFLICTS",
    "DISALLOW_NET_CONFLICTS", "LEASEFILTER", "SERVERFILTER", "USERNAME", "SERVICENAME",
    "PHYSIFACE", "AUTHTYPE", "DEMANDDIAL", "ACTIVITYSENSING", "IDLETIMEOUT", "SRCIP", "REMOTEGW",
    "DNS", "ALWAYSUP", "NORECONF", "NBNSNAME1", "NBNSNAME2", "MPPE", "ALGORITHMS", "SRCIF",
    "PBRTABLE", "ALLOWEDROUTES", "PROXYARP", "PPP", "IPPOOL", "POOL", "DNS1", "DNS2", "NBNS1",
    "NBNS2", "USEUSERAUTH", nullptr};
// Three words carry key material in IPSEC text: HEX, ASCII and PASSWORD. None of them may also
// stand in the keyword list below, which is for words whose values stay readable; a new secret
// word belongs here and not there.
const char* const kIpsecSecrets[] = {"HEX", "ASCII", "PASSWORD", nullptr};
// The IPSEC words that take one value (flags and the two-number SOFT and HARD are left out).
const char* const kIpsecKeywords[] = {
    "ALGORITHM", "TYPE",     "MIN_KEY_SIZE", "MAX_KEY_SIZE",   "DEFAULT_KEY_SIZE", "PREFERRED_KEY_SIZE",
    "LIFE",      "PROPOSAL", "PROPOSALCHAIN", "PROPOSALLIST",  "CIPHER",           "HASH",
    "HMAC",      "IPCOMP",   "ID",           "IDLIST",         "AUTH",             "LOCAL_ID",
    "PEER_ID",   "REMOTE_ID_LIST", "ROOTCERT", "HOSTCERT",     "AUTHTYPE",         "LDAP",
    "PORT",      "BINDNAME", "USERNAME",     "CERT",           "CERTFILE",         "PRIVKEYFILE",
    "CONN",      "REMOTE_ID", "LOCAL_IP",     "MAX_IPSEC_PER_IKE", "MAX_IPSEC_LIMIT_VIOLATIONS", "LOCAL_NET",
    "REMOTE_NET", "IKEGROUP", "PFSGROUP",     "REMOTE_GW",      "IPSECPROPLIST",    "IKEPROPLIST",
    "MTU",       "PBR",      "IPPOOL",       "POOL",           "NET_MASK",         "DNS1",
    "NBNS1",     "DHCP1",    "SUBNETS",      "DNS2",           "NBNS2",            "DHCP2",
    nullptr};
// Used by the USERDB row alone. PASSWORD is deliberately absent from the keyword list that
// follows, as the two lists must not overlap.
const char* const kUserDbSecrets[] = {"PASSWORD", nullptr};
// The user line's readable words. Both spellings of a pair, such as NAME and USERNAME or IPPOOL
// and POOL, need their own entry, because the list holds whole words.
const char* const kUserDbKeywords[] = {"NAME", "USERNAME", "IPPOOL", "POOL", "ROUTE", "NET", "METRIC", "GROUPS", nullptr};
// Shared by the USERAUTHSERVERS and ACCOUNTINGSERVERS rows, so a word added here changes the
// masking of both sections.
const char* const kServerSecrets[] = {"SHAREDSECRET", nullptr};
// Readable words for the same two server sections; a word that only one of them knows still has to
// be listed here.
const char* const kServerKeywords[] = {"NAME", "IP", "PORT", "RETRYTIME", "PBRTABLE", nullptr};
// For log hosts the value to hide follows COMMUNITY.
const char* const kLogHostSecrets[] = {"COMMUNITY", nullptr};
// In REMOTES the word before the secret is RCOMM, not COMMUNITY as in LOGHOSTS, so the two
// sections cannot share one list.
const char* const kRemotesSecrets[] = {"RCOMM", nullptr};
// The access kinds and the log words, so that the interfaces and the network stay readable.
const char* const kRemotesKeywords[] = {"TOLVEX", "CONSOLE", "XFER", "CONFIGURE", "CONFIG", "PING", "UPTIMEPOLL",
                                        "DUMMY", "SNMP", "LOG", "XLOG", nullptr};
// Readable words of a LOGHOSTS line. COMMUNITY is kept out, since its value is the one to mask.
const char* const kLogHostKeywords[] = {
    "NAME",    "SYSLOG",  "SNMP2C",       "SNMPTRAP", "FACILITY", "PORT",
    "GROUP",   "INCLUDE", "EXCLUDE",      "DEST",     "FWLOG",    "OVKLOG",
    "COMMENT", "REPEAT",  "ALARMTRIGGER", "PBRTABLE", "SEVERITYFILTER", nullptr};
// Both OSPF rows, OSPFROUTER and OSPFAS, point to this list, and KEY is the only word in it.
const char* const kOspfSecrets[] = {"KEY", nullptr};
// The OSPF words that take one value (flags and blocks are left out).
const char* const kOspfKeywords[] = {
    "NAME", "ROUTERID", "ROUTERID_HAMASTER", "ROUTERID_HASLAVE", "RFC1583", "LSAOPAQUE", "SPF_HOLDTIME",
    "SPF-HOLDTIME", "SPF_DELAY", "SPF-DELAY", "LSA_GROUP_PACING", "LSA-GROUP-PACING", "REFERENCE_BANDWITH",
    "MEMORYMAXUSAGE", "ROUTES_HOLDTIME", "NOSPF", "TYPE", "ID", "METHOD", "AREA", "AGGREGATE", "IFACE", "NEIGHBOR",
    "VLINK", "IFACETYPE", "NETWORK", "HELLOINTERVAL", "RTRDEADINTERVAL", "WAITINTERVAL", "RXMTINTERVAL", "RTRPRIO",
    "INFTRANSDELAY", "METRIC", "BANDWIDTH", "PASSIVE", "IGNOREMTU", "IP", "TRANSITAREA", "NEIGHBORID", "SUMMARIZE",
    "NSSA", "ADVERTISE", "EXTERNAL", "INTERAREA", "PACKET", "HELLO", "DDESC", "EXCHANGE", "LSA", "SPF", "ROUTE",
    nullptr};

// Each row joins a section name to its handler and, where the section holds secrets, to its two
// word lists; the other rows leave the last member out. Order matters: {ROOT} comes first because
// it sets up the parser-wide stores. Several names may share a handler: CfgSect_Rules stands in
// five rows, and CfgSect_Nets, CfgSect_AddressLists and CfgSect_LinkMon in two each, so a phase
// sent row by row can reach such a handler more than once. {Free RAM checker} needs no work but
// still gets ReturnTrue, because a null handler means the end.
constexpr CfgSectionDef kSections[] = {
    {CfgSect_Root, "{ROOT}", nullptr},
    {CfgSect_Settings, "SETTINGS", nullptr},
    {CfgSect_ClusterMembership, "{Cluster membership}", nullptr},
    {CfgSect_HighAvailability, "{High availability}", nullptr},
    {CfgSect_Schedules, "SCHEDULES", nullptr},
    {CfgSect_Nets, "HOSTS", nullptr},
    {CfgSect_Nets, "NETS", nullptr},
    {CfgSect_NetObjects, "NETOBJECTS", nullptr},
    {CfgSect_LogHosts, "LOGHOSTS", kLogHostSecrets, kLogHostKeywords},
    {CfgSect_Pipes, "PIPES", nullptr},
    {CfgSect_Ifaces, "IFACES", kIfacesSecrets, kIfacesKeywords},
    {CfgSect_Vlan, "VLAN", nullptr},
    {CfgSect_Certificates, "CERTIFICATES", nullptr},
    {CfgSect_Ipsec, "IPSEC", kIpsecSecrets, kIpsecKeywords},
    {CfgSect_IfaceGroups, "IFACEGROUPS", nullptr},
    {CfgSect_Arp, "ARP", nullptr},
    {CfgSect_Routes, "ROUTES", nullptr},
    {CfgSect_Access, "ACCESS", nullptr},
    {CfgSect_LogMsgs, "LOGMSGS", nullptr},
    {CfgSect_DeviceMonitor, "DEVICEMONITOR", nullptr},
    {CfgSect_UserDb, "USERDB", kUserDbSecrets, kUserDbKeywords},
    {CfgSect_UserAuthServers, "USERAUTHSERVERS", kServerSecrets, kServerKeywords},
    {CfgSect_AccountingServers, "ACCOUNTINGSERVERS", kServerSecrets, kServerKeywords},
    {CfgSect_UserAuthRules, "USERAUTHRULES", nullptr},
    {CfgSect_Alg, "ALG", nullptr},
    {CfgSect_Services, "SERVICES", nullptr},
    {CfgSect_Rules, "RULES", nullptr},
    {CfgSect_Rules, "PBRRULES", nullptr},
    {CfgSect_Rules, "PIPERULES", nullptr},
    {CfgSect_Rules, "IDRULES", nullptr},
    {CfgSect_Rules, "THRESHRULES", nullptr},
    {CfgSect_AddressLists, "BLACKLIST", nullptr},
    {CfgSect_AddressLists, "WHITELIST", nullptr},
    {CfgSect_DhcpRelay, "DHCPRELAY", nullptr},
    {CfgSect_DhcpServerPool, "DHCPSERVERPOOL", nullptr},
    {CfgSect_DhcpServer, "DHCPSERVER", nullptr},
    {CfgSect_IgmpRules, "IGMPRULES", nullptr},
    {CfgSect_IgmpSettings, "IGMPSETTINGS", nullptr},
    {CfgSect_DynRoutingPolicy, "DYNROUTINGPOLICY", nullptr},
    {CfgSect_RoutingAccessList, "ROUTINGACCESSLIST", nullptr},
    {CfgSect_OspfRouter, "OSPFROUTER", kOspfSecrets, kOspfKeywords},
    {CfgSect_OspfAs, "OSPFAS", kOspfSecrets, kOspfKeywords},
    {CfgSect_IpPool, "IPPOOL", nullptr},
    {CfgSect_NatPool, "NATPOOL", nullptr},
    {CfgSect_Remotes, "REMOTES", kRemotesSecrets, kRemotesKeywords},
    {CfgSect_Hwm, "HWM", nullptr},
    {CfgSect_LinkMon, "LINKMON", nullptr},
    {CfgSect_LinkMon, "PINGMON", nullptr},
    {ReturnTrue, "{Free RAM checker}", nullptr},
    {nullptr, "", nullptr},
};

// Adding or removing a row without changing kCfgSectionRows stops the build here. The table now
// has 49 rows and the terminator, 50 entries, so the constant must be 49.
static_assert(sizeof kSections / sizeof kSections[0] == kCfgSectionRows + 1,
              "the section table has its rows and a terminating row");
// The count would also be right if a real row had taken the last place, so this looks at the entry
// itself. It can be checked at compile time because the table is constexpr.
static_assert(kSections[kCfgSectionRows].handler == nullptr, "the table ends with a terminator");

}  // namespace

// Gives out the static table itself, not a copy: it is read-only, stays valid for the whole run
// and must not be freed. The pointer carries no length, so a walk stops at the null handler or
// after kCfgSectionRows rows.
const CfgSectionDef* Cfg_BuiltinSectionTable() { return kSections; }
