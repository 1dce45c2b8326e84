// Random and mutated 8.x configurations through the whole parser, the settings catalogue, and
// the cursor functions over the same bytes. The first eight bytes choose the target: byte 0
// the version, bytes 1 to 7 one bit per module of the module table, so that sections,
// keywords and settings behind a version or a module are reached.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/CfgTokenizer.h"

namespace {

// One version byte plus seven bytes of module bits, so at most 56 modules can be switched.
// Changing this moves the start of the configuration text in every saved input.
constexpr size_t kTargetBytes = 8;

// Versions at which something of the parser changes.
const uint32_t kVersions[] = {7990000, 8000000, 8000600, 8100000, 8300000, 8300200, 8400000,
                              8500000, 8600000, 8600300, 8650800, 8670000, 8700000, 8700100,
                              8800300, 8810200};


// Needs kTargetBytes readable bytes, which the entry point checks, and runs before the parse so
// that the parse sees the chosen version and modules. Each module it reaches is set on or off
// explicitly, so a choice made by the previous input does not carry over.
void ChooseTarget(const uint8_t* data) {
    // The modulo maps any byte onto the table: 18 % 16 is 2, which picks 8000600. Adding a version
    // changes what existing inputs select.
    Cfg_SetVersion(kVersions[data[0] % (sizeof kVersions / sizeof kVersions[0])]);
    // Ends at the first bit without a module name, or after bit 55, the last one the target bytes
    // hold.
    for (uint32_t bit = 0; bit < (kTargetBytes - 1) * 8 && Cfg_ModuleName(bit); ++bit) {
        // Bit 10, for example, is read from data[2], bit 2: 1 + 10 / 8 is 2 and 10 % 8 is 2.
        Cfg_SetModule(Cfg_ModuleName(bit), (data[1 + bit / 8] >> (bit % 8)) & 1);
    }
}

volatile size_t s_sink;  // keeps the entry reads from being optimised away

// Walks groups, then each group's list, then each entry and its keywords, reading at least a byte
// through every pointer so that a bad one shows up as a crash or a sanitizer report.
void ReadTheCatalogue() {
    const char* groups[64];
    uint32_t count = Cfg_GetSettingsGroups(groups, nullptr, 64);
    // The count is held against the array size as well, so a result above 64 cannot lead past
    // groups.
    for (uint32_t g = 0; g < count && g < 64; ++g) {
        CfgSettingsList* list = Cfg_GetSettingsList(groups[g]);
        if (list == nullptr) continue;
        const uint8_t* e = list->entries;
        // Entries differ in size and each one tells its own, so they can only be reached in order;
        // list->count is what ends the walk.
        for (uint32_t i = 0; i < list->count; ++i) {
            CfgSettingView v = CfgSettingDesc_Read(e);
            s_sink = s_sink + size_t(v.name[0]);
            if (v.text) s_sink = s_sink + size_t(v.text[0]);
            // The type test sits in the loop condition, so an entry that is not an enum reads no
            // keywords.
            for (uint32_t k = 0; v.type == CfgSettingType_Enum && k < v.keywordCount; ++k) {
                s_sink = s_sink + size_t(CfgSettingDesc_Keyword(e, k).keyword[0]);
            }
            // A wrong size would put every later entry of the group at a wrong address.
            e += v.size;
        }
        // Comes after the last read through e, which walks the entries of this list.
        Cfg_FreeSettingsList(list);
    }
}

// Runs the cursor functions in rotation over one writable copy, each starting where the one before
// stopped, so they also meet text cut in the middle of a construct. The walk ends at the first
// NUL, even when more bytes follow it.
void CutWithTheTokenizer(const uint8_t* data, size_t size) {
    std::string copy(reinterpret_cast<const char*>(data), size);
    char* cursor = copy.data();
    int32_t value = 0, mantissa = 0, exponent = 0;
    // The step limit bounds the time spent on a long input; the rest of such a text is not cut.
    for (int steps = 0; *cursor && steps < 4096; ++steps) {
        char* before = cursor;
        switch (steps % 5) {
        // The token goes straight into the value parser with no test between, so the parser gets
        // whatever the cursor function returns, at the end of the text too.
        case 0: Cfg_ParseBool(Cfg_NextToken(&cursor), &value); break;
        case 1: Cfg_NextQuoted(&cursor); break;
        case 2: Cfg_NextBraced(&cursor); break;
        case 3: Cfg_NextIdentList(&cursor); break;
        default: Cfg_ParseDecimal(&mantissa, &exponent, Cfg_NextToken(&cursor)); break;
        }
        // A function that took nothing would otherwise leave the walk in place. One byte is
        // skipped and the next function tries from there; the test of *cursor keeps the step from
        // passing the terminator.
        if (cursor == before && *cursor) ++cursor;
    }
}

}  // namespace

// Chooses the target, parses, and on success reads back every kind of record before cleaning up.
// Getters are called by index, either up to a count or until one reports no more. No value is
// compared with an expected one: a fault shows only as a crash, a hang or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kTargetBytes) return 0;
    ChooseTarget(data);
    // The copy gives the text a terminator, which the raw input lacks; the size passed along still
    // covers any NUL inside it.
    const std::string text(reinterpret_cast<const char*>(data + kTargetBytes), size - kTargetBytes);
    if (Cfg_ParseBuffer(text.c_str(), text.size())) {
        CfgOrigin origin;
        CfgCertRec cert;
        for (uint32_t i = 0; i < Cfg_GetCertCount(); ++i) Cfg_GetCert(&origin, &cert, i);
        CfgNetObjectRec object;
        for (uint32_t i = 0; i < Cfg_GetNetObjectCount(); ++i) Cfg_GetNetObject(&origin, &object, i);
        CfgProposalListRec list;
        for (int32_t ike = 0; ike < 2; ++ike) {
            // The body is empty because the call itself is the test; the getter's zero result ends
            // the loop.
            for (uint32_t i = 0; Cfg_SummarizeProposalList(&origin, &list, i, ike); ++i) {}
        }
        CfgIdListRec idList;
        CfgIdRec id;
        for (uint32_t i = 0; Cfg_GetIdList(&origin, &idList, i); ++i) {
            // The inner calls look members up by the name in idList, so that record must stay
            // untouched until the loop ends.
            for (uint32_t m = 0; m < Cfg_GetIdCount(idList.name); ++m) Cfg_GetId(&origin, &id, idList.name, m);
        }
        CfgLdapRec ldap;
        for (uint32_t i = 0; i < Cfg_GetLdapCount(); ++i) Cfg_GetLdap(&origin, &ldap, i);
        // Static storage keeps the record off the stack; its bytes stay from one input to the next
        // until the getter fills it.
        static CfgRemoteIdRec remote;
        for (uint32_t i = 0; i < Cfg_GetRemoteIdCount(); ++i) Cfg_GetRemoteId(&origin, &remote, i);
        static CfgPskRec psk;
        for (uint32_t i = 0; i < Cfg_GetPskCount(); ++i) Cfg_GetPsk(&origin, &psk, i);
        CfgTunnelRec tunnel;
        for (uint32_t i = 0; i < Cfg_GetTunnelCount(); ++i) {
            // A refused tunnel is skipped whole: its fields are not read and there is nothing to
            // free.
            if (!Cfg_GetTunnel(&origin, &tunnel, i)) continue;
            for (uint32_t k = 0; k < tunnel.auth.rootCertCount; ++k) s_sink = s_sink + std::strlen(tunnel.auth.rootCerts[k]);
            s_sink = s_sink + std::strlen(tunnel.localNet) + (tunnel.gateway ? std::strlen(tunnel.gateway) : 0);
            // Must follow the reads of the root certificates above, which are reached through the
            // same auth part.
            Cfg_FreeTunnel(&tunnel.auth);
        }
        CfgAuthServerRec authServer;
        for (uint32_t i = 0; Cfg_GetAuthServer(&origin, &authServer, i); ++i) s_sink = s_sink + std::strlen(authServer.address);
        CfgAcctServerRec acctServer;
        for (uint32_t i = 0; Cfg_GetAcctServer(&origin, &acctServer, i); ++i) s_sink = s_sink + acctServer.port;
        CfgUserDbRec userDb;
        for (uint32_t i = 0; Cfg_GetUserDb(&origin, &userDb, i); ++i) {
            static CfgUserRec user;
            for (uint32_t u = 0; Cfg_GetUser(&origin, &user, userDb.name, u); ++u) {
                s_sink = s_sink + (user.routeNet ? std::strlen(user.routeNet) : 0);
            }
        }
        static CfgAuthRuleRec authRule;
        for (uint32_t i = 0; Cfg_GetAuthRule(&origin, &authRule, i); ++i) {
            s_sink = s_sink + std::strlen(authRule.ifaces) + std::strlen(authRule.source) + std::strlen(authRule.radiusServers) +
                     (authRule.dest ? std::strlen(authRule.dest) : 0);
        }
        CfgConfigModePoolRec modePool;
        Cfg_GetConfigModePool(&origin, &modePool);
        s_sink = s_sink + (modePool.pool ? std::strlen(modePool.pool) : 0) +
                 (modePool.subnets ? std::strlen(modePool.subnets) : 0);
        CfgDynRoutingPolicyRec policy;
        CfgDrpAddRouteRec addRoute;
        CfgDrpExportOspfRec exportOspf;
        for (uint32_t i = 0; Cfg_GetDynRoutingPolicy(&origin, &policy, i); ++i) {
            for (uint32_t a = 0; Cfg_GetDrpAddRoute(&origin, &addRoute, policy.handle, a); ++a) {}
            for (uint32_t a = 0; Cfg_GetDrpExportOspf(&origin, &exportOspf, policy.handle, a); ++a) {}
        }
        CfgOspfProcessRec ospf;
        for (uint32_t i = 0; Cfg_GetOspfProcess(&origin, &ospf, i); ++i) {
            CfgOspfAreaRec area;
            // Areas are found by process name, and the items below them by process and area name
            // together, so ospf and area both have to keep their values through the inner loops.
            for (uint32_t a = 0; Cfg_GetOspfArea(&origin, &area, ospf.name, a); ++a) {
                CfgOspfAggregateRec aggregate;
                CfgOspfIfaceRec ospfIface;
                CfgOspfNeighborRec neighbor;
                CfgOspfVlinkRec vlink;
                for (uint32_t k = 0; Cfg_GetOspfAggregate(&origin, &aggregate, ospf.name, area.name, k); ++k) {}
                for (uint32_t k = 0; Cfg_GetOspfIface(&origin, &ospfIface, ospf.name, area.name, k); ++k) {}
                for (uint32_t k = 0; Cfg_GetOspfNeighbor(&origin, &neighbor, ospf.name, area.name, k); ++k) {}
                for (uint32_t k = 0; Cfg_GetOspfVlink(&origin, &vlink, ospf.name, area.name, k); ++k) {}
            }
        }
        CfgLogReceiverRec receiver;
        for (uint32_t i = 0; i < Cfg_GetLogReceiverCount(); ++i) {
            if (!Cfg_GetLogReceiver(&origin, &receiver, i)) continue;
            for (const CfgLogIdFilter* f = receiver.messageFilters; f; f = f->next) (void)f->id;
            // Follows the walk of the filter list, since the record is not to be used once it is
            // freed.
            Cfg_FreeLogReceiver(&receiver);
        }
        const CfgLineIndex* index = Cfg_GetLineIndex();
        for (uint32_t i = 0; i < index->count; ++i) Cfg_CommentText(index->entries[i].text);
        ReadTheCatalogue();
        CfgScheduleRec schedule;
        for (uint32_t i = 0; Cfg_GetSchedule(&origin, &schedule, i); ++i) {
        }
        CfgIfaceRec iface;
        for (uint32_t i = 0; Cfg_GetIface(&origin, &iface, i); ++i) {
            if (iface.kind.ipPool) s_sink = s_sink + std::strlen(iface.kind.ipPool);
            if (iface.kind.srcIface) s_sink = s_sink + std::strlen(iface.kind.srcIface);
            if (iface.kind.proxyArp) s_sink = s_sink + std::strlen(iface.kind.proxyArp);
            if (iface.kind.allowedRoutes) s_sink = s_sink + std::strlen(iface.kind.allowedRoutes);
        }
        CfgVlanRec vlan;
        for (uint32_t i = 0; Cfg_GetVlan(&origin, &vlan, i); ++i) s_sink = s_sink + vlan.vlanId + std::strlen(vlan.routingTable);
        CfgRouteTableRec table;
        for (uint32_t t = 0; Cfg_GetRouteTable(&origin, &table, t); ++t) {
            CfgRouteRec route;
            // Both the count and the getter can end this loop, so a count that is too high does
            // not lead to reading an unfilled route.
            for (uint32_t i = 0; i < Cfg_GetRouteCount(table.name) && Cfg_GetRoute(&origin, &route, table.name, i); ++i) {
                s_sink = s_sink + std::strlen(route.network) + std::strlen(route.proxyArp);
                for (uint32_t h = 0; h < route.hostCount; ++h) s_sink = s_sink + std::strlen(route.hosts[h]->query);
            }
        }
        // One rule record serves all the rule kinds below, so each loop must finish with it before
        // the next begins.
        static CfgRuleRec rule;
        static CfgRuleActionRec ruleAction;
        CfgRuleTableRec ruleTable;
        for (uint32_t i = 0; i < Cfg_GetRuleCount(""); ++i) Cfg_GetRule(&origin, &rule, "", i);
        for (uint32_t t = 0; Cfg_GetRuleTable(&origin, &ruleTable, t); ++t) {
            for (uint32_t i = 0; i < Cfg_GetRuleCount(ruleTable.name); ++i) Cfg_GetRule(&origin, &rule, ruleTable.name, i);
        }
        for (uint32_t i = 0; Cfg_GetPbrRule(&origin, &rule, i); ++i) {}
        for (uint32_t i = 0; Cfg_GetPipeRule(&origin, &rule, i); ++i) {}
        for (uint32_t i = 0; Cfg_GetIdRule(&origin, &rule, i); ++i) {
            // The actions are addressed by the index of their rule, not by a name or handle.
            for (uint32_t a = 0; a < Cfg_GetIdRuleActionCount(i); ++a) Cfg_GetIdRuleAction(&origin, &ruleAction, i, a);
        }
        for (uint32_t i = 0; Cfg_GetThreshRule(&origin, &rule, i); ++i) {
            for (uint32_t a = 0; a < Cfg_GetThreshRuleActionCount(i); ++a) Cfg_GetThreshRuleAction(&origin, &ruleAction, i, a);
        }
        for (uint32_t i = 0; Cfg_GetIgmpRule(&origin, &rule, i); ++i) {
            s_sink = s_sink + std::strlen(rule.srcNet) + (rule.igmp.relayIface ? std::strlen(rule.igmp.relayIface) : 0);
        }
        CfgIfaceGroupRec group;
        for (uint32_t i = 0; Cfg_GetIfaceGroup(&origin, &group, i); ++i) s_sink = s_sink + std::strlen(group.members);
        CfgServiceRec service;
        for (uint32_t i = 0; Cfg_GetService(&origin, &service, i); ++i) s_sink = s_sink + service.definition->type;
        CfgAccessRec access;
        for (uint32_t i = 0; Cfg_GetAccess(&origin, &access, i); ++i) s_sink = s_sink + std::strlen(access.network);
        CfgNatPoolRec pool;
        for (uint32_t i = 0; Cfg_GetNatPool(&origin, &pool, i); ++i) s_sink = s_sink + pool.flags;
        CfgListEntryRec entry;
        for (uint32_t i = 0; Cfg_GetBlacklist(&origin, &entry, i); ++i) s_sink = s_sink + entry.port;
        for (uint32_t i = 0; Cfg_GetWhitelist(&origin, &entry, i); ++i) s_sink = s_sink + entry.port;
        CfgIpPoolRec ipPool;
        for (uint32_t i = 0; Cfg_GetIpPool(&origin, &ipPool, i); ++i) s_sink = s_sink + ipPool.prefetch;
        CfgLinkMonRec link;
        for (uint32_t i = 0; Cfg_GetLinkMon(&origin, &link, i); ++i) s_sink = s_sink + link.pingInterval;
        CfgHwmSensorRec sensor;
        for (uint32_t i = 0; Cfg_GetHwmSensor(&origin, &sensor, i); ++i) s_sink = s_sink + sensor.flags;
        CfgDevMonitorRec monitor;
        for (uint32_t i = 0; Cfg_GetDevMonitor(&origin, &monitor, i); ++i) s_sink = s_sink + monitor.messageId;
        CfgIgmpSettingRec igmp;
        for (uint32_t i = 0; Cfg_GetIgmpSetting(&origin, &igmp, i); ++i) s_sink = s_sink + igmp.routerVersion;
        CfgArpRec arp;
        for (uint32_t i = 0; Cfg_GetArp(&origin, &arp, i); ++i) s_sink = s_sink + std::strlen(arp.iface);
        CfgRemoteRec remoteEntry;
        for (uint32_t i = 0; Cfg_GetRemote(&origin, &remoteEntry, i); ++i) s_sink = s_sink + std::strlen(remoteEntry.network);
        CfgDhcpRelayRec relay;
        for (uint32_t i = 0; Cfg_GetDhcpRelay(&origin, &relay, i); ++i) {
            s_sink = s_sink + std::strlen(relay.servers) + (relay.routingTable ? std::strlen(relay.routingTable) : 0);
        }
        CfgDhcpServerRec server;
        for (uint32_t i = 0; Cfg_GetDhcpServer(&origin, &server, i); ++i) {
            for (const CfgDhcpCustomOption* o = server.customOptions; o; o = o->next) {
                for (uint32_t b = 0; b < o->length; ++b) s_sink = s_sink + o->value[b];
            }
            // A server without a pool gives an empty list here.
            for (const CfgDhcpStaticHost* h = server.pool ? server.pool->hosts : nullptr; h; h = h->next) {
                s_sink = s_sink + h->mac[5];
            }
        }
        CfgPipeRec pipe;
        for (uint32_t i = 0; Cfg_GetPipe(&origin, &pipe, i); ++i) {
            // The index rotates through nine rates, one per pipe: pipe 0 reads bitRates[0] and
            // pipe 10 reads bitRates[1].
            s_sink = s_sink + pipe.limits.bitRates[i % 9] + std::strlen(pipe.grouping);
        }
        CfgAlgRec alg;
        for (uint32_t i = 0; Cfg_GetAlg(&origin, &alg, i); ++i) s_sink = s_sink + std::strlen(alg.settings);
        Cfg_FreePlaintextSections(Cfg_TakePlaintextSections());
        // Comes last in this branch, after every getter and every read through a record's
        // pointers.
        Cfg_Cleanup();
    }
    // From here on the calls run for refused texts as well.
    Cfg_TakeOutput();
    Cfg_GetSectionDescription(text.c_str());
    CutWithTheTokenizer(data + kTargetBytes, size - kTargetBytes);
    return 0;
}
