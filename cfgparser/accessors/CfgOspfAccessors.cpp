/*
 * Exports OSPF processes and, below them, areas, aggregates, interfaces, neighbours and virtual
 * links. Everything under a process is addressed by names plus an index: the process name goes
 * through a memo, the area is then looked up within that process, and the index picks the item.
 * Interfaces and neighbours of an area are gathered into one shared cache, which serves both the
 * counts and the gets. Memo and cache are renewed when the store generation changes. The gets
 * return 0 when a name or an index finds nothing.
 */
#include <cstring>
#include <utility>
#include <vector>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/accessors/CfgKeyedAccess.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgOspf.h"
#include "foundation/StrNumber.h"

namespace {

template <size_t N>
void Copy(char (&field)[N], const char* text) {
    Str_CopyN(field, N, text ? text : "", N - 1);
}

template <class Stored>
void SetOrigin(CfgOrigin* origin, const Stored* stored) {
    origin->disabled = stored->disabled;
    origin->line = stored->line;
}

const void* FindProcess(const char* name) { return Cfg_FindOspfProcess(name); }

// Holds one process only, so calls that alternate between two process names search each time.
CfgRememberedTable s_processMemo;

const CfgOspfProcess* Process(const char* name) {
    return name ? static_cast<const CfgOspfProcess*>(Cfg_RememberedTable(&s_processMemo, name, FindProcess)) : nullptr;
}

const CfgOspfArea* Area(const char* process, const char* area) { return Cfg_FindOspfArea(Process(process), area); }

// The interfaces of one area and their neighbours, gathered once for the area asked for last,
// so that walking them by index costs no search per get.
struct AreaMembers {
    // Together with the generation this is the key of the cache; null means that nothing has been
    // gathered yet.
    const CfgOspfArea* area = nullptr;
    uint32_t generation = 0;
    std::vector<const CfgOspfIface*> ifaces;
    // Each neighbour is kept with its interface, because the neighbour record also reports the
    // interface's name.
    std::vector<std::pair<const CfgOspfIface*, const CfgOspfNeighbor*>> neighbors;
};

AreaMembers s_members;

// Answers the gathered members of the area, or null if the area is not found. The result is the
// shared cache itself, so a call for another area replaces what an earlier pointer shows.
const AreaMembers* MembersOf(const char* process, const char* areaName) {
    const CfgOspfArea* area = Area(process, areaName);
    if (area == nullptr) return nullptr;
    uint32_t generation = Cfg_StoreGeneration();
    // The area pointer alone is not enough: after a new parse another area may have been given the
    // same address.
    if (s_members.area != area || s_members.generation != generation) {
        s_members.area = area;
        s_members.generation = generation;
        s_members.ifaces.clear();
        s_members.neighbors.clear();
        // Interfaces are stored per process, not per area, so all of the process's interfaces are
        // walked and those of other areas dropped.
        const CfgOspfProcess* p = area->process;
        for (uint32_t i = 0; i < p->ifaces.count; ++i) {
            const auto* o = VChunk_At<CfgOspfIface>(p->ifaces, i);
            if (o->area != area) continue;
            s_members.ifaces.push_back(o);
            for (uint32_t k = 0; k < o->neighbors.count; ++k) {
                // Neighbours are numbered across the whole area: if the first interface has two
                // and the second has one, index 2 is the second interface's neighbour.
                s_members.neighbors.emplace_back(o, VChunk_At<CfgOspfNeighbor>(o->neighbors, k));
            }
        }
    }
    return &s_members;
}

// A template because the process, interface and virtual link records are separate types that share
// these field names.
template <class Rec>
void CopyAuth(Rec* r, const CfgOspfAuth& auth) {
    r->authType = auth.type;
    r->authId = auth.id;
    r->authMd5 = auth.md5;
    Copy(r->authKey, auth.key);
    r->authGiven = auth.given;
}

}  // namespace

uint32_t Cfg_GetOspfProcessCount() { return Cfg_OspfProcessCount(); }

int32_t Cfg_GetOspfProcess(CfgOrigin* origin, CfgOspfProcessRec* r, uint32_t index) {
    const CfgOspfProcess* p = Cfg_OspfProcessAt(index);
    if (p == nullptr || origin == nullptr || r == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(r, 0, sizeof *r);
    // Only the line is set here; disabled keeps the 0 from the clearing.
    origin->line = p->line;
    Copy(r->name, p->name);
    Copy(r->routerId, p->routerIdText);
    Copy(r->routerIdHaMaster, p->routerIdHaMasterText);
    Copy(r->routerIdHaSlave, p->routerIdHaSlaveText);
    r->referenceBandwidth = p->referenceBandwidth;
    r->rfc1583 = p->rfc1583;
    r->spfHoldTime = p->spfHoldTime;
    r->spfDelay = p->spfDelay;
    r->lsaGroupPacing = p->lsaGroupPacing;
    r->memoryMaxUsage = p->memoryMaxUsage;
    r->routesHoldTime = p->routesHoldTime;
    CopyAuth(r, p->auth);
    // The order must follow the item order of p->debug. If kCfgOspfDebugItems grows, add the new
    // fields here too, or the loop writes through the null pointers that fill the rest of the
    // array.
    uint32_t* debug[kCfgOspfDebugItems] = {&r->debugPacket, &r->debugHello, &r->debugDdesc, &r->debugExchange,
                                           &r->debugLsa,    &r->debugSpf,   &r->debugRoute};
    for (int32_t i = 0; i < kCfgOspfDebugItems; ++i) *debug[i] = p->debug[i];
    // Relies on the clearing above: a process without a log receiver leaves the receiver name as
    // zeroes.
    Cfg_ExportLogOptions(&r->log, &p->log);
    return 1;
}

uint32_t Cfg_GetOspfAreaCount(const char* process) {
    const CfgOspfProcess* p = Process(process);
    return p ? p->areas.count : 0;
}

int32_t Cfg_GetOspfArea(CfgOrigin* origin, CfgOspfAreaRec* r, const char* process, uint32_t index) {
    const CfgOspfProcess* p = Process(process);
    const CfgOspfArea* a = p ? VChunk_At<CfgOspfArea>(p->areas, index) : nullptr;
    if (a == nullptr || origin == nullptr || r == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(r, 0, sizeof *r);
    SetOrigin(origin, a);
    Copy(r->name, a->name);
    Copy(r->id, a->idText);
    r->stub = a->stub;
    r->summarize = a->summarize;
    r->stubMetric = a->stubMetric;
    r->nssa = a->nssa;
    // The two filters are null when the area has none, and otherwise point into the store.
    r->externalFilter = a->externalFilter ? a->externalFilter->text : nullptr;
    r->interAreaFilter = a->interAreaFilter ? a->interAreaFilter->text : nullptr;
    return 1;
}

uint32_t Cfg_GetOspfAggregateCount(const char* process, const char* area) {
    const CfgOspfArea* a = Area(process, area);
    return a ? a->aggregates.count : 0;
}

int32_t Cfg_GetOspfAggregate(CfgOrigin* origin, CfgOspfAggregateRec* r, const char* process, const char* area,
                             uint32_t index) {
    const CfgOspfArea* a = Area(process, area);
    const CfgOspfAggregate* g = a ? VChunk_At<CfgOspfAggregate>(a->aggregates, index) : nullptr;
    if (g == nullptr || origin == nullptr || r == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(r, 0, sizeof *r);
    SetOrigin(origin, g);
    Copy(r->network, g->text);
    r->advertise = g->advertise;
    return 1;
}

// Builds the cache if needed, so the gets that follow for the same area just index into it.
uint32_t Cfg_GetOspfIfaceCount(const char* process, const char* area) {
    const AreaMembers* m = MembersOf(process, area);
    return m ? uint32_t(m->ifaces.size()) : 0;
}

int32_t Cfg_GetOspfIface(CfgOrigin* origin, CfgOspfIfaceRec* r, const char* process, const char* area, uint32_t index) {
    const AreaMembers* m = MembersOf(process, area);
    // The bound is the number of interfaces in this area, not in the process.
    if (m == nullptr || index >= m->ifaces.size() || origin == nullptr || r == nullptr) return 0;
    const CfgOspfIface* o = m->ifaces[index];
    std::memset(origin, 0, sizeof *origin);
    std::memset(r, 0, sizeof *r);
    SetOrigin(origin, o);
    Copy(r->name, o->name);
    r->metric = o->metric;
    r->bandwidth = o->bandwidth;
    r->helloInterval = o->helloInterval;
    r->rtrDeadInterval = o->rtrDeadInterval;
    r->rxmtInterval = o->rxmtInterval;
    r->rtrPrio = o->rtrPrio;
    r->infTransDelay = o->transDelay;
    r->waitInterval = o->waitInterval;
    r->passive = o->passive;
    r->ignoreMtu = o->ignoreMtu;
    r->ifaceType = o->type;
    Copy(r->network, o->netText);
    CopyAuth(r, o->auth);
    return 1;
}

uint32_t Cfg_GetOspfNeighborCount(const char* process, const char* area) {
    const AreaMembers* m = MembersOf(process, area);
    return m ? uint32_t(m->neighbors.size()) : 0;
}

int32_t Cfg_GetOspfNeighbor(CfgOrigin* origin, CfgOspfNeighborRec* r, const char* process, const char* area,
                            uint32_t index) {
    const AreaMembers* m = MembersOf(process, area);
    if (m == nullptr || index >= m->neighbors.size() || origin == nullptr || r == nullptr) return 0;
    const auto& [iface, neighbor] = m->neighbors[index];
    std::memset(origin, 0, sizeof *origin);
    std::memset(r, 0, sizeof *r);
    SetOrigin(origin, neighbor);
    Copy(r->iface, iface->name);
    Copy(r->ip, neighbor->text);
    r->metric = neighbor->metric;
    return 1;
}

// Virtual links hang off the process; a link counts for the area it passes through, its transit
// area.
uint32_t Cfg_GetOspfVlinkCount(const char* process, const char* area) {
    const CfgOspfArea* a = Area(process, area);
    if (a == nullptr) return 0;
    uint32_t count = 0;
    for (uint32_t i = 0; i < a->process->vlinks.count; ++i) {
        count += VChunk_At<CfgOspfVlink>(a->process->vlinks, i)->transit == a ? 1 : 0;
    }
    return count;
}

int32_t Cfg_GetOspfVlink(CfgOrigin* origin, CfgOspfVlinkRec* r, const char* process, const char* area, uint32_t index) {
    const CfgOspfArea* a = Area(process, area);
    if (a == nullptr || origin == nullptr || r == nullptr) return 0;
    // Virtual links are few: the process's list is walked.
    for (uint32_t i = 0, n = 0; i < a->process->vlinks.count; ++i) {
        const auto* v = VChunk_At<CfgOspfVlink>(a->process->vlinks, i);
        // n moves on only for links of this area, because the first test short-circuits. With
        // transit areas A, B, A and index 1 in A, the first link raises n to 1, the second leaves
        // it, and the third matches.
        if (v->transit != a || n++ != index) continue;
        std::memset(origin, 0, sizeof *origin);
        std::memset(r, 0, sizeof *r);
        SetOrigin(origin, v);
        Copy(r->name, v->name);
        Copy(r->neighborId, v->neighborText);
        CopyAuth(r, v->auth);
        return 1;
    }
    // No link has that index; the outputs are untouched, since they are cleared only after a
    // match.
    return 0;
}
