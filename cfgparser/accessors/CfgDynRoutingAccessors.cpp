#include <cstring>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/sections/CfgDynRouting.h"
#include "cfgparser/sections/CfgIfaceSets.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "foundation/StrNumber.h"

namespace {

template <size_t N>
void Copy(char (&field)[N], const char* text) {
    Str_CopyN(field, N, text ? text : "", N - 1);
}

// A handle is the policy's store position plus one, so that a stale or made-up handle is
// checked against the store instead of being followed.
const CfgDrpPolicy* PolicyOf(uintptr_t handle) {
    if (handle == 0 || handle > Cfg_DrpPolicyCount()) return nullptr;
    return Cfg_DrpPolicyAt(uint32_t(handle - 1));
}

template <class Stored>
void SetOrigin(CfgOrigin* origin, const Stored* stored) {
    origin->disabled = stored->disabled;
    origin->line = stored->line;
}

}  // namespace

uint32_t Cfg_GetDynRoutingPolicyCount() { return Cfg_DrpPolicyCount(); }

int32_t Cfg_GetDynRoutingPolicy(CfgOrigin* origin, CfgDynRoutingPolicyRec* r, uint32_t index) {
    const CfgDrpPolicy* p = Cfg_DrpPolicyAt(index);
    if (p == nullptr || origin == nullptr || r == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(r, 0, sizeof *r);
    SetOrigin(origin, p);
    r->handle = uintptr_t(index) + 1;
    r->source = p->source;
    r->fromTable = p->fromTable;
    Copy(r->name, p->name);
    r->destIface = p->destIface ? p->destIface->text : nullptr;
    r->destNet = p->destNet ? p->destNet->text : nullptr;
    r->destNetExactly = p->destNetExactly ? p->destNetExactly->text : nullptr;
    r->tagLow = p->tagLow;
    r->tagHigh = p->tagHigh;
    r->metricLow = p->metricLow;
    r->metricHigh = p->metricHigh;
    r->routeType = p->routeType;
    Copy(r->nextHop, p->nextHop);
    Copy(r->routerId, p->routerId);
    if (p->logGiven) Cfg_ExportLogOptions(&r->log, &p->log);
    return 1;
}

uint32_t Cfg_GetDrpAddRouteCount(uintptr_t policy) {
    const CfgDrpPolicy* p = PolicyOf(policy);
    return p ? p->addRouteCount : 0;
}

int32_t Cfg_GetDrpAddRoute(CfgOrigin* origin, CfgDrpAddRouteRec* r, uintptr_t policy, uint32_t index) {
    const CfgDrpPolicy* p = PolicyOf(policy);
    if (p == nullptr || index >= p->addRouteCount || origin == nullptr || r == nullptr) return 0;
    const CfgDrpAddRoute* a = Cfg_DrpAddRouteAt(p->addRoutes[index]);
    std::memset(origin, 0, sizeof *origin);
    std::memset(r, 0, sizeof *r);
    SetOrigin(origin, a);
    r->table = a->table;
    r->offsMetric = a->offsMetric;
    r->offsMetricType2 = a->offsMetricType2;
    r->limitMetricLow = a->limitMetricLow;
    r->limitMetricHigh = a->limitMetricHigh;
    r->overrideStatic = a->overrideStatic;
    r->allowDefault = a->allowDefault;
    r->proxyArp = a->proxyArp ? a->proxyArp->text : nullptr;
    return 1;
}

uint32_t Cfg_GetDrpExportOspfCount(uintptr_t policy) {
    const CfgDrpPolicy* p = PolicyOf(policy);
    return p ? p->exportCount : 0;
}

int32_t Cfg_GetDrpExportOspf(CfgOrigin* origin, CfgDrpExportOspfRec* r, uintptr_t policy, uint32_t index) {
    const CfgDrpPolicy* p = PolicyOf(policy);
    if (p == nullptr || index >= p->exportCount || origin == nullptr || r == nullptr) return 0;
    const CfgDrpExportOspf* a = Cfg_DrpExportOspfAt(p->exports[index]);
    std::memset(origin, 0, sizeof *origin);
    std::memset(r, 0, sizeof *r);
    SetOrigin(origin, a);
    Copy(r->process, a->process);
    r->setTag = a->setTag;
    r->setRouteType = a->setRouteType;
    r->offsMetric = a->offsMetric;
    r->limitMetricLow = a->limitMetricLow;
    r->limitMetricHigh = a->limitMetricHigh;
    Copy(r->setForward, a->setForward);
    return 1;
}
