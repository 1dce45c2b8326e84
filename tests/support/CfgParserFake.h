// A link-time stand-in for the 8.x parser, for the configuration model's unit tests. A test
// fills the records of the next parse; Cfg_ParseBuffer takes them over (and builds the line
// index from the text unless the test gave one), the accessors hand them out, and
// Cfg_Cleanup frees every text, so a pointer the model keeps past a load shows up under ASan.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"

namespace cfgfake {

template <class Rec>
using Rows = std::vector<std::pair<CfgOrigin, Rec>>;

struct Plaintext {
    std::string name;
    std::string after;
    std::string text;
};

// One settings group: its names and its packed entries (see SettingsBuilder).
struct SettingsGroup {
    std::string shortName;
    std::string longName;
    std::vector<uint8_t> entries;
    uint32_t count = 0;
};

// What the next Cfg_ParseBuffer delivers.
struct NextParse {
    int32_t answer = 1;
    std::string output;  // the capture text
    // Line index: line number and comment text (none: not a comment line). Empty: built
    // from the parsed text.
    std::optional<std::vector<std::pair<int32_t, std::optional<std::string>>>> lineIndex;
    std::vector<Plaintext> plaintext;
    Rows<CfgCertRec> certs;
    Rows<CfgIfaceRec> ifaces;
    Rows<CfgVlanRec> vlans;
    Rows<CfgNetObjectRec> netObjects;
    Rows<CfgIfaceGroupRec> ifaceGroups;
    Rows<CfgArpRec> arps;
    Rows<CfgRouteTableRec> routeTables;
    // By table name ("" the main table), looked up in any case. Host pointers are the test's.
    std::map<std::string, Rows<CfgRouteRec>> routes;
    Rows<CfgRuleTableRec> ruleTables;
    // RULES rules by table name ("" the main table; "main" also names it), looked up in any case.
    std::map<std::string, Rows<CfgRuleRec>> rules;
    // Tables (any case) whose rows Cfg_GetRule refuses to hand out, though they are counted.
    std::vector<std::string> failingRuleTables;
    Rows<CfgRuleRec> pbrRules, pipeRules, idRules, threshRules, igmpRules;
    // Actions by the rule's index in its section.
    std::map<uint32_t, Rows<CfgRuleActionRec>> idRuleActions, threshRuleActions;
    Rows<CfgDhcpRelayRec> dhcpRelays;
    Rows<CfgDhcpServerRec> dhcpServers;
    Rows<CfgIpPoolRec> ipPools;
    Rows<CfgNatPoolRec> natPools;
    // A group's members are given as names; Cfg_GetLogReceiver hands out an allocated copy
    // (the record's own members pointer is ignored), which Cfg_FreeLogReceiver frees.
    Rows<CfgLogReceiverRec> logReceivers;
    std::vector<std::vector<std::string>> logReceiverMembers;  // by row; missing: none
    Rows<CfgProposalListRec> ikeProposalLists;
    Rows<CfgProposalListRec> ipsecProposalLists;
    Rows<CfgIdListRec> idLists;
    std::map<std::string, Rows<CfgIdRec>> ids;  // by list name as given; looked up in any case
    Rows<CfgLdapRec> ldaps;
    Rows<CfgRemoteIdRec> remoteIds;
    Rows<CfgPskRec> psks;
    // A tunnel's root certificates are given as names; Cfg_GetTunnel hands out an allocated
    // list (the record's own pointer is ignored), which Cfg_FreeTunnel frees.
    Rows<CfgTunnelRec> tunnels;
    std::vector<std::vector<std::string>> tunnelRootCerts;  // by row; missing: none
    std::pair<CfgOrigin, CfgConfigModePoolRec> configModePool{};  // all empty: no pool line
    Rows<CfgAuthServerRec> authServers;
    Rows<CfgAcctServerRec> acctServers;
    Rows<CfgUserDbRec> userDbs;
    std::map<std::string, Rows<CfgUserRec>> users;  // by database name as given; looked up in any case
    Rows<CfgAuthRuleRec> authRules;
    // The interface and network texts must outlive the load.
    Rows<CfgRemoteRec> remotes;
    Rows<CfgDynRoutingPolicyRec> dynRoutingPolicies;  // each record's handle keys its actions
    std::map<uintptr_t, Rows<CfgDrpAddRouteRec>> drpAddRoutes;
    std::map<uintptr_t, Rows<CfgDrpExportOspfRec>> drpExportOspfs;
    Rows<CfgOspfProcessRec> ospfProcesses;
    // By process name (any case), and by "process/area" for the area-keyed pairs.
    std::map<std::string, Rows<CfgOspfAreaRec>> ospfAreas;
    std::map<std::string, Rows<CfgOspfAggregateRec>> ospfAggregates;
    std::map<std::string, Rows<CfgOspfIfaceRec>> ospfIfaces;
    std::map<std::string, Rows<CfgOspfNeighborRec>> ospfNeighbors;
    std::map<std::string, Rows<CfgOspfVlinkRec>> ospfVlinks;
    std::vector<SettingsGroup> settings;
    // SERVICES, SCHEDULES and PIPES: a service's definition (and what it points to) is the
    // test's and must outlive the load; the inline schedules of rules and list hosts carry
    // origin line 0, as the parser hands them out.
    Rows<CfgScheduleRec> schedules;
    Rows<CfgServiceRec> services;
    Rows<CfgPipeRec> pipes;
    // BLACKLIST and WHITELIST hosts.
    Rows<CfgListEntryRec> blacklist, whitelist;
    // Sections the model has no class for yet (it only counts their records).
    Rows<CfgAlgRec> algs;
    Rows<CfgAccessRec> access;
    Rows<CfgIgmpSettingRec> igmpSettings;
    // The monitor sections; a link monitor's texts must outlive the load.
    Rows<CfgHwmSensorRec> hwmSensors;
    Rows<CfgDevMonitorRec> devMonitors;
    Rows<CfgLinkMonRec> linkMons;
};

// The records of the next parse.
NextParse& Next();
// A text that lives until the parse after next is cleaned up (for the records' pointers).
const char* Text(const std::string& text);
// Forgets everything, the live parse included, and the recorded switches.
void Reset();

// What the model did to the parser.
struct Calls {
    std::vector<std::string> order;  // "module NAME 0|1", "version N", "parse", "cleanup"
    std::map<std::string, int32_t> modules;  // by upper-case name
    uint32_t version = 0;
    int parses = 0;
    int cleanups = 0;
    std::string lastText;  // the text of the last parse
};
Calls& Recorded();
// True while a parse's records are held (between a successful parse and Cfg_Cleanup).
bool Live();

// Appends packed settings entries in the catalogue's layout.
class SettingsBuilder {
public:
    explicit SettingsBuilder(SettingsGroup& group) : m_group(group) {}
    SettingsBuilder& Number(const char* name, const char* description, int32_t min, int32_t max,
                            int32_t value, uint32_t isSet = 1, uint32_t dynamic = 0);
    SettingsBuilder& Bool(const char* name, const char* description, uint32_t value, uint32_t isSet = 1);
    SettingsBuilder& Short(const char* name, const char* description, uint16_t min, uint16_t max,
                           uint16_t value, uint32_t isSet = 1);
    SettingsBuilder& Text(const char* name, const char* description, const char* value,
                          const char* defaultText, int32_t maxLength, uint32_t isSet = 1);
    SettingsBuilder& Enum(const char* name, const char* description, int32_t defaultValue, int32_t value,
                          const std::vector<CfgSettingKeyword>& keywords, uint32_t isSet = 1);

private:
    uint8_t* Start(size_t size);
    SettingsGroup& m_group;
};

}  // namespace cfgfake

// The fake's form of a rule's multiplex targets: a test points a record's multiplexTargets at
// one, its targets already in the parser's order (last written first); the texts are the test's.
struct CfgMultiplexTarget {
    std::vector<CfgMultiplexTargetRec> targets;
};
