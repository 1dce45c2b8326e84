/*
 * Counts the parser's records section by section, without building any part of the model. A
 * constant table pairs each section name with a function. Plain sections point straight at a
 * parser accessor, while the others use a helper here that filters records or adds the children to
 * their parents. CfgParsedRecordCount searches that table by name and runs the one function it
 * finds. Nothing is cached, so each call reads the parser again and answers for its state at that
 * moment.
 */
#include "cfgmodel/core/CfgRecordCounts.h"

#include <memory>

#include "cfgmodel/interfaces/CFWCfgIfaceBase.h"
#include "cfgparser/CfgAccessors.h"
#include "platform/CString.h"

namespace {

// The sum of `each` over the records of an accessor pair (the record off the stack: some are
// large).
template <class Rec, class Each>
uint32_t SumOver(uint32_t (*count)(), int32_t (*get)(CfgOrigin*, Rec*, uint32_t), Each each)
{
    // Only a record the accessor delivers reaches `each`, so one it refuses adds nothing. One heap
    // record serves all rounds and is not cleared between them, so `each` must read it only for
    // the current index.
    uint32_t sum = 0;
    const uint32_t n = count();
    auto record = std::make_unique<Rec>();
    for (uint32_t i = 0; i < n; ++i) {
        CfgOrigin origin{};
        if (get(&origin, record.get(), i))
            sum += each(origin, *record);
    }
    return sum;
}

// The interfaces of the parser's one list that the section of that kind loads.
template <CfgIfaceSectKind kKind>
uint32_t Interfaces()
{
    // The parser's core interface is ruled out before the kind is compared, so it is counted under
    // no section, whatever kind it would be given.
    return SumOver(Cfg_GetIfaceCount, Cfg_GetIface, [](const CfgOrigin& origin, const CfgIfaceRec& record) {
        return !IsParserCoreIface(origin, record) && GetIfaceSectKind(record) == kKind ? 1u : 0u;
    });
}

uint32_t Settings()
{
    // The array holds 64 names, and the loop stops at 64 as well as at n, so it never reads past
    // the array even if the call reports a larger number.
    const char* groups[64];
    const uint32_t n = Cfg_GetSettingsGroups(groups, nullptr, 64);
    uint32_t present = 0;
    for (uint32_t g = 0; g < n && g < 64; ++g) {
        if (CfgSettingsList* list = Cfg_GetSettingsList(groups[g])) {
            present += list->count;
            // Each list fetched is given back here, after its count has been taken. A null list
            // has nothing to add or to free.
            Cfg_FreeSettingsList(list);
        }
    }
    return present;
}

// Databases with their users.
uint32_t UserDatabases()
{
    // A database counts as one record plus one per user: one with three users gives 4, an empty
    // one gives 1.
    return SumOver(Cfg_GetUserDbCount, Cfg_GetUserDb,
                   [](const CfgOrigin&, const CfgUserDbRec& db) { return 1 + Cfg_GetUserCount(db.name); });
}

// Schedules of the SCHEDULES section; the inline ones of rules and lists belong to them.
uint32_t Schedules()
{
    return SumOver(Cfg_GetScheduleCount, Cfg_GetSchedule,
                   [](const CfgOrigin&, const CfgScheduleRec& record) { return record.isInline ? 0u : 1u; });
}

}  // namespace

// Stands outside the unnamed namespaces because the header declares it, and ahead of IpsecObjects
// because that function adds it to its own sum. Two lists with three and no members give 2 + 3 =
// 5.
uint32_t CfgIdListRecordCount()
{
    return SumOver(Cfg_GetIdListCount, Cfg_GetIdList,
                   [](const CfgOrigin&, const CfgIdListRec& list) { return 1 + Cfg_GetIdCount(list.name); });
}

namespace {

// Proposal lists, ID lists with their members, LDAP servers, remote IDs, keys and tunnels.
uint32_t IpsecObjects()
{
    // Only the ID lists bring members along. The other kinds add one per record, so proposal lists
    // count as lists and not by their contents.
    return Cfg_GetIkeProposalListCount() + Cfg_GetIpsecProposalListCount() + Cfg_GetLdapCount() +
           Cfg_GetRemoteIdCount() + Cfg_GetPskCount() + Cfg_GetTunnelCount() +
           CfgIdListRecordCount();
}

// Routing tables besides main (index 0), with their routes: PBR_TABLES writes them back.
uint32_t PbrTables()
{
    // Starting at index 1 leaves out main, whose routes are counted by Routes under the empty
    // name. Counting it here as well would put those routes in two sections.
    uint32_t count = 0;
    for (uint32_t i = 1; i < Cfg_GetRouteTableCount(); ++i) {
        CfgOrigin origin{};
        CfgRouteTableRec table{};
        if (Cfg_GetRouteTable(&origin, &table, i))
            count += 1 + Cfg_GetRouteCount(table.name);
    }
    return count;
}

// The routes of the main table.
uint32_t Routes() { return Cfg_GetRouteCount(""); }

uint32_t MainRules() { return Cfg_GetRuleCount(""); }

// Named rule sets with their rules.
uint32_t RuleSets()
{
    return SumOver(Cfg_GetRuleTableCount, Cfg_GetRuleTable,
                   [](const CfgOrigin&, const CfgRuleTableRec& set) { return 1 + Cfg_GetRuleCount(set.name); });
}

// Rules with their action lines.
uint32_t RulesWithActions(uint32_t (*rules)(), uint32_t (*actions)(uint32_t))
{
    // The sum starts at the number of rules, so only the action lines are added in the loop: three
    // rules with 2, 0 and 1 actions give 6.
    const uint32_t n = rules();
    uint32_t records = n;
    for (uint32_t i = 0; i < n; ++i)
        records += actions(i);
    return records;
}
uint32_t IdRules() { return RulesWithActions(Cfg_GetIdRuleCount, Cfg_GetIdRuleActionCount); }
uint32_t ThreshRules() { return RulesWithActions(Cfg_GetThreshRuleCount, Cfg_GetThreshRuleActionCount); }

// Policies with their actions.
uint32_t DynRoutingPolicies()
{
    return SumOver(Cfg_GetDynRoutingPolicyCount, Cfg_GetDynRoutingPolicy,
                   [](const CfgOrigin&, const CfgDynRoutingPolicyRec& policy) {
                       // The children of a policy are found by its handle, where the other parents
                       // here are looked up by name.
                       return 1 + Cfg_GetDrpAddRouteCount(policy.handle) + Cfg_GetDrpExportOspfCount(policy.handle);
                   });
}

// Processes, their areas and what each area holds.
uint32_t Ospf()
{
    // A process that cannot be read is skipped with its areas, and an area that cannot be read
    // with its contents. One process with two areas, one holding three interfaces and the other
    // empty, gives 1 + (1 + 3) + 1 = 6.
    uint32_t records = 0;
    const uint32_t n = Cfg_GetOspfProcessCount();
    auto process = std::make_unique<CfgOspfProcessRec>();
    for (uint32_t i = 0; i < n; ++i) {
        CfgOrigin origin{};
        if (!Cfg_GetOspfProcess(&origin, process.get(), i))
            continue;
        ++records;
        const uint32_t areas = Cfg_GetOspfAreaCount(process->name);
        for (uint32_t a = 0; a < areas; ++a) {
            CfgOspfAreaRec area{};
            if (!Cfg_GetOspfArea(&origin, &area, process->name, a))
                continue;
            records += 1 + Cfg_GetOspfAggregateCount(process->name, area.name) +
                       Cfg_GetOspfIfaceCount(process->name, area.name) +
                       Cfg_GetOspfNeighborCount(process->name, area.name) +
                       Cfg_GetOspfVlinkCount(process->name, area.name);
        }
    }
    return records;
}

// In the document's writing order.
constexpr CfgSectionRecordCounter kCounters[] = {
    {"SETTINGS", Settings},
    {"NETOBJECTS", Cfg_GetNetObjectCount},
    {"USERDBLIST", UserDatabases},
    {"ALGS", Cfg_GetAlgCount},
    {"SERVICES", Cfg_GetServiceCount},
    {"LOGHOSTS", Cfg_GetLogReceiverCount},
    {"PIPES", Cfg_GetPipeCount},
    {"IFACES", Interfaces<CfgIfaceSectKind::Ifaces>},
    {"PPPOEIFACES", Interfaces<CfgIfaceSectKind::PPPoE>},
    {"GREIFACES", Interfaces<CfgIfaceSectKind::GRE>},
    {"PPTPL2TPIFACES", Interfaces<CfgIfaceSectKind::PPTPL2TP>},
    {"LOOPBACKIFACES", Interfaces<CfgIfaceSectKind::Loopback>},
    {"IPPOOL", Cfg_GetIpPoolCount},
    {"CERTIFICATES", Cfg_GetCertCount},
    {"IPSEC", IpsecObjects},
    {"PPTPL2TPSERVERIFACES", Interfaces<CfgIfaceSectKind::PPTPL2TPServer>},
    {"VLAN", Cfg_GetVlanCount},
    {"HWM", Cfg_GetHwmSensorCount},
    {"DEVICEMONITOR", Cfg_GetDevMonitorCount},
    {"IFACEGROUPS", Cfg_GetIfaceGroupCount},
    {"NATPOOL", Cfg_GetNatPoolCount},
    {"ARP", Cfg_GetArpCount},
    {"ROUTES", Routes},
    {"PBR_TABLES", PbrTables},
    {"SCHEDULES", Schedules},
    {"BLACKLIST", Cfg_GetBlacklistCount},
    {"WHITELIST", Cfg_GetWhitelistCount},
    {"DYNROUTINGPOLICY", DynRoutingPolicies},
    {"OSPF", Ospf},
    {"ACCOUNTINGSERVERS", Cfg_GetAcctServerCount},
    {"USERAUTHSERVERS", Cfg_GetAuthServerCount},
    {"USERAUTHRULES", Cfg_GetAuthRuleCount},
    {"ACCESS", Cfg_GetAccessCount},
    {"RULES", MainRules},
    {"RULE_TABLES", RuleSets},
    {"PBRRULES", Cfg_GetPbrRuleCount},
    {"PIPERULES", Cfg_GetPipeRuleCount},
    {"IDRULES", IdRules},
    {"THRESHRULES", ThreshRules},
    {"IGMPSETTINGS", Cfg_GetIgmpSettingCount},
    {"IGMPRULES", Cfg_GetIgmpRuleCount},
    {"REMOTES", Cfg_GetRemoteCount},
    {"DHCPRELAY", Cfg_GetDhcpRelayCount},
    {"DHCPSERVER", Cfg_GetDhcpServerCount},
    {"LINKMON", Cfg_GetLinkMonCount},
    {nullptr, nullptr},
};

}  // namespace

// The table is static and constant, so the caller may keep the pointer and must not free it.
const CfgSectionRecordCounter* CfgRecordCounters() { return kCounters; }

uint32_t CfgParsedRecordCount(const char* section, bool* counted)
{
    // The test of `section` in the loop condition lets a null name fall through to the uncounted
    // answer below.
    for (const CfgSectionRecordCounter* row = kCounters; section && row->section; ++row) {
        if (CString(row->section).CompareNoCase(section) == 0) {
            // Set apart from the number, because a known section with no records also returns 0.
            if (counted)
                *counted = true;
            return row->count();
        }
    }
    if (counted)
        *counted = false;
    return 0;
}
