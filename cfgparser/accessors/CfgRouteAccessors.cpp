/*
 * Exports routing tables and their routes. Cfg_GetRouteCount finds a table by name and remembers
 * it, and Cfg_GetRoute reuses that table while the name and the store generation still match, else
 * it searches again. Calling the count first is therefore faster but not required. Route records
 * hold pointers into the stores for networks, switched interfaces, proxy ARP and hosts, so they
 * must not outlive the parsed configuration.
 */
#include <cstring>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/sections/CfgIfaceSets.h"
#include "cfgparser/sections/CfgIfaceTable.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgRouteTables.h"
#include "foundation/StrNumber.h"

namespace {

// An all-zero address means none and leaves the field as it is, so the record must have been
// cleared first.
template <size_t N>
void CopyAddress(char (&field)[N], const char* text) {
    if (std::strcmp(text, "0.0.0.0") != 0) Str_CopyN(field, N, text, N - 1);
}

// The table the last count asked for, while the stores are those of the same parse.
CfgRoutingTable* s_remembered = nullptr;
// Generation in which s_remembered was found. The pointer may be followed only while this equals
// the current one, which is why Remembered compares it before it reads the name.
uint32_t s_generation = 0;

CfgRoutingTable* Remembered(const char* name) {
    if (s_remembered && s_generation == Cfg_StoreGeneration() && Str_EqualNoCase(s_remembered->name, name)) {
        return s_remembered;
    }
    return nullptr;
}

}  // namespace

uint32_t Cfg_GetRouteTableCount() { return Cfg_RouteTableCount(); }

int32_t Cfg_GetRouteTable(CfgOrigin* origin, CfgRouteTableRec* r, uint32_t index) {
    if (origin == nullptr || r == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(r, 0, sizeof *r);
    // Comes after the clearing, so an index past the end returns 0 with zeroed outputs.
    if (index >= Cfg_RouteTableCount()) return 0;
    const CfgRoutingTable* table = Cfg_RouteTableAt(index);
    origin->line = table->line;
    Str_CopyN(r->name, sizeof r->name, table->name, sizeof r->name - 1);
    r->ordering = table->ordering;
    r->noIfaceRoutes = table->noIfaceRoutes;
    return 1;
}

uint32_t Cfg_GetRouteCount(const char* name) {
    // Dropped first, so that a count that finds nothing does not leave an older table behind.
    s_remembered = nullptr;
    if (name == nullptr) return 0;
    CfgRoutingTable* table = Cfg_FindRouteTable(name);
    if (table == nullptr) return 0;
    s_remembered = table;
    s_generation = Cfg_StoreGeneration();
    return table->entries.count;
}

int32_t Cfg_GetRoute(CfgOrigin* origin, CfgRouteRec* r, const char* name, uint32_t index) {
    if (origin == nullptr || r == nullptr || name == nullptr) return 0;
    // An empty name means the main table and bypasses the remembered one. A get that has to search
    // does not remember its result; only the count does that.
    CfgRoutingTable* table = name[0] == '\0' ? Cfg_MainRouteTable() : Remembered(name);
    if (table == nullptr) table = Cfg_FindRouteTable(name);
    if (table == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(r, 0, sizeof *r);
    if (index >= table->entries.count) return 0;
    const auto* e = VChunk_At<CfgRouteEntry>(table->entries, index);
    origin->disabled = e->disabled;
    origin->line = e->line;
    // A switched route reports its interface set and leaves iface empty; a plain route does the
    // reverse, with switched left null.
    if (e->switched) {
        r->switched = e->switched->text ? e->switched->text : "";
    } else if (e->iface) {
        Str_CopyN(r->iface, sizeof r->iface, e->iface->name, sizeof r->iface - 1);
    }
    r->network = e->network && e->network->text ? e->network->text : "";
    CopyAddress(r->gateway, e->gatewayText);
    CopyAddress(r->localIp, e->localIpText);
    r->proxyArp = e->proxyArp && e->proxyArp->text ? e->proxyArp->text : "";
    r->metric = e->metric;
    // The flag tells an interval given in the configuration from a value that is merely there; the
    // ping interval has the same pair.
    r->arpIntervalSet = e->arpIntervalGiven;
    r->arpInterval = e->arpInterval;
    r->monitor = e->monitorFlags;
    r->pingIntervalSet = e->pingIntervalGiven;
    r->pingInterval = e->pingInterval;
    r->gracePeriod = int32_t(e->gracePeriod);
    r->reqReachable = e->reqReachable;
    // The host array is not copied: the record shares the store's own pointer array, with
    // hostCount as its length.
    r->hosts = reinterpret_cast<const CfgRouteHost* const*>(e->hosts.papItems);
    r->hostCount = e->hosts.count;
    return 1;
}
