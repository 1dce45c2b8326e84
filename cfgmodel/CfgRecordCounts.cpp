/*
 * Tells how many parser records belong to each section of the document. A table pairs section
 * names with counting functions: some are the parser's own counts, others filter a shared list or
 * add the records nested inside each record. Nothing is kept between calls, so a count reflects
 * what the parser holds at that moment. CfgParsedRecordCount finds the row by name and calls its
 * function.
 */
#include "cfgmodel/CfgRecordCounts.h"

#include <memory>

#include "cfgmodel/interfaces/CFWCfgIfaceBase.h"
#include "cfgparser/CfgAccessors.h"
#include "platform/CString.h"

namespace {

// The records of every index of a pair that `keep` accepts.
template <class Rec, class Keep>
uint32_t CountWhere(uint32_t (*count)(), int32_t (*get)(CfgOrigin*, Rec*, uint32_t), Keep keep)
{
    uint32_t kept = 0;
    const uint32_t n = count();
    auto record = std::make_unique<Rec>();
    for (uint32_t i = 0; i < n; ++i) {
        CfgOrigin origin{};
        // One record is reused for all indexes, so `keep` may look at it only after a successful
        // get; otherwise it would judge what the index before left there.
        if (get(&origin, record.get(), i) && keep(origin, *record))
            ++kept;
    }
    return kept;
}

// The interfaces of the parser's one list that the section of that kind loads.
template <CfgIfaceSectKind kKind>
uint32_t Interfaces()
{
    // The filter asks for exactly one kind, so an interface is counted for one section at most,
    // and the parser's core interfaces for none.
    return CountWhere(Cfg_GetIfaceCount, Cfg_GetIface, [](const CfgOrigin& origin, const CfgIfaceRec& record) {
        return !IsParserCoreIface(origin, record) && GetIfaceSectKind(record) == kKind;
    });
}

uint32_t Settings()
{
    const char* groups[64];
    const uint32_t n = Cfg_GetSettingsGroups(groups, nullptr, 64);
    uint32_t set = 0;
    // The second bound keeps the loop inside the array if the parser reports more groups than fit.
    for (uint32_t g = 0; g < n && g < 64; ++g) {
        CfgSettingsList* list = Cfg_GetSettingsList(groups[g]);
        if (!list)
            continue;
        const uint8_t* entry = list->entries;
        for (uint32_t i = 0; i < list->count; ++i) {
            // Entries lie back to back and differ in size, so each must be read to find the next:
            // after entries of 12 and 20 bytes the third starts at offset 32.
            const CfgSettingView view = CfgSettingDesc_Read(entry);
            ++set;
            entry += view.size;
        }
        // The list has to be given back here, after the last read of its entries.
        Cfg_FreeSettingsList(list);
    }
    return set;
}

uint32_t UserDatabases()
{
    uint32_t records = 0;
    const uint32_t n = Cfg_GetUserDbCount();
    for (uint32_t i = 0; i < n; ++i) {
        CfgOrigin origin{};
        CfgUserDbRec db{};
        // A database counts as one record plus its users, so one with three users gives 4. If it
        // cannot be read, its users are left out too, since they are looked up by its name.
        if (Cfg_GetUserDb(&origin, &db, i))
            records += 1 + Cfg_GetUserCount(db.name);
    }
    return records;
}

// Schedules of the SCHEDULES section; the inline ones of rules and lists belong to them.
uint32_t Schedules()
{
    return CountWhere(Cfg_GetScheduleCount, Cfg_GetSchedule,
                      [](const CfgOrigin&, const CfgScheduleRec& record) { return !record.isInline; });
}

uint32_t IpsecObjects()
{
    // These six lists are flat and simply added up; only the ID lists below hold further records.
    // Two tunnels and one list of three IDs give 2 + 1 + 3 = 6.
    uint32_t records = Cfg_GetIkeProposalListCount() + Cfg_GetIpsecProposalListCount() + Cfg_GetLdapCount() +
                       Cfg_GetRemoteIdCount() + Cfg_GetPskCount() + Cfg_GetTunnelCount();
    const uint32_t lists = Cfg_GetIdListCount();
    for (uint32_t i = 0; i < lists; ++i) {
        CfgOrigin origin{};
        CfgIdListRec list{};
        if (Cfg_GetIdList(&origin, &list, i))
            records += 1 + Cfg_GetIdCount(list.name);
    }
    return records;
}

// Routing tables besides main (index 0).
uint32_t PbrTables()
{
    const uint32_t n = Cfg_GetRouteTableCount();
    // The test keeps the unsigned subtraction from wrapping: without it, no tables at all would
    // give 4294967295.
    return n > 1 ? n - 1 : 0;
}

uint32_t Routes()
{
    uint32_t records = 0;
    const uint32_t n = Cfg_GetRouteTableCount();
    for (uint32_t i = 0; i < n; ++i) {
        CfgOrigin origin{};
        CfgRouteTableRec table{};
        // Counts the routes of all tables, main included, but not the tables themselves. With five
        // routes in main and two in another table, ROUTES has 7 records and PBR_TABLES has 1.
        if (Cfg_GetRouteTable(&origin, &table, i))
            records += Cfg_GetRouteCount(table.name);
    }
    return records;
}

uint32_t MainRules() { return Cfg_GetRuleCount(""); }

uint32_t RuleSets()
{
    uint32_t records = 0;
    const uint32_t n = Cfg_GetRuleTableCount();
    for (uint32_t i = 0; i < n; ++i) {
        CfgOrigin origin{};
        CfgRuleTableRec set{};
        // The set itself counts, so an empty one still gives 1.
        if (Cfg_GetRuleTable(&origin, &set, i))
            records += 1 + Cfg_GetRuleCount(set.name);
    }
    return records;
}

// Rules with their action lines.
uint32_t RulesWithActions(uint32_t (*rules)(), uint32_t (*actions)(uint32_t))
{
    // Rules count even without action lines, which are asked for by the rule's index. Two rules
    // with one and three lines give 2 + 1 + 3 = 6.
    const uint32_t n = rules();
    uint32_t records = n;
    for (uint32_t i = 0; i < n; ++i)
        records += actions(i);
    return records;
}
uint32_t IdRules() { return RulesWithActions(Cfg_GetIdRuleCount, Cfg_GetIdRuleActionCount); }
uint32_t ThreshRules() { return RulesWithActions(Cfg_GetThreshRuleCount, Cfg_GetThreshRuleActionCount); }

uint32_t DynRoutingPolicies()
{
    uint32_t records = 0;
    const uint32_t n = Cfg_GetDynRoutingPolicyCount();
    for (uint32_t i = 0; i < n; ++i) {
        CfgOrigin origin{};
        CfgDynRoutingPolicyRec policy{};
        // The handle comes from the record just read, so a policy that cannot be read adds
        // nothing. One with two added routes and one OSPF export gives 4.
        if (Cfg_GetDynRoutingPolicy(&origin, &policy, i))
            records += 1 + Cfg_GetDrpAddRouteCount(policy.handle) + Cfg_GetDrpExportOspfCount(policy.handle);
    }
    return records;
}

// Processes, their areas and what each area holds.
uint32_t Ospf()
{
    uint32_t records = 0;
    const uint32_t n = Cfg_GetOspfProcessCount();
    auto process = std::make_unique<CfgOspfProcessRec>();
    for (uint32_t i = 0; i < n; ++i) {
        CfgOrigin origin{};
        // Areas are found by the process name, so an unreadable process is skipped together with
        // its areas; an unreadable area below costs only itself and its contents.
        if (!Cfg_GetOspfProcess(&origin, process.get(), i))
            continue;
        ++records;
        const uint32_t areas = Cfg_GetOspfAreaCount(process->name);
        for (uint32_t a = 0; a < areas; ++a) {
            CfgOspfAreaRec area{};
            if (!Cfg_GetOspfArea(&origin, &area, process->name, a))
                continue;
            // A process with one area that holds two interfaces and one neighbor gives 1 + 1 + 2 +
            // 1 = 5.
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

// The table ends with a row whose section is null; walk it to there, as no length is handed out.
const CfgSectionRecordCounter* CfgRecordCounters() { return kCounters; }

uint32_t CfgParsedRecordCount(const char* section, bool* counted)
{
    // A null section name skips the loop and is answered like a name without a row.
    for (const CfgSectionRecordCounter* row = kCounters; section && row->section; ++row) {
        if (CString(row->section).CompareNoCase(section) == 0) {
            // Lets the caller tell a known section that has no records (0 and true) from a name
            // the table does not hold (0 and false).
            if (counted)
                *counted = true;
            return row->count();
        }
    }
    if (counted)
        *counted = false;
    return 0;
}
