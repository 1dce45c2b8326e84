/*
 * Keeps the records of core interfaces and VLANs and ties each one to the interface table and the
 * main routing table. Adding copies the caller's header into a record, registers that copy and
 * then asks for a route to its address. The table points into the records, so freeing unregisters
 * them before their memory goes. A record whose registration failed stays in its store, which is
 * why several functions compare Cfg_IfaceAt of its index with the header itself. A slave block
 * travels ahead of its interface: Cfg_SetIfaceExtra parks it and the next Cfg_AddIface takes it.
 */
#include "cfgparser/sections/CfgIfaceStore.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <utility>

#include "cfgparser/CfgParser.h"
#include "cfgparser/engine/CfgStore.h"
#include "cfgparser/sections/CfgRouteTables.h"

namespace {

VChunk s_cores;
VChunk s_vlans;
// Kind 0 means nothing is parked. A block left here would go to the next interface added,
// whichever line that comes from.
CfgIfaceBody s_pendingSlave;
// The HA slave's attach methods of the lines that have one, apart from the records (a body is
// half a record).
CfgPool s_slaveBodies;

// The VLAN of each parent and VLAN ID, for the duplicate check: one table a parse holding what
// is defined (a 4096-slot array for every parent took 32 KiB each, mostly empty).
std::map<std::pair<const CfgCoreIface*, uint32_t>, CfgVlanIface*> s_vlanIds;

}  // namespace

int32_t Cfg_InitIfaceStores() {
    s_vlanIds.clear();
    CfgPool_Destroy(&s_slaveBodies);
    CfgPool_Init(&s_slaveBodies, sizeof(CfgIfaceBody), 0, CFGPOOL_ZERO);
    return VChunk_Init(&s_cores, sizeof(CfgCoreIface), 0) && VChunk_Init(&s_vlans, sizeof(CfgVlanIface), 0);
}

void Cfg_FreeIfaceStores() {
    // VLAN records point to their parent core records, so they go first.
    Cfg_FreeVlans();
    Cfg_FreeIfaces();
}

CfgVlanIface* Cfg_AddVlan(CfgIfaceHeader* header, CfgCoreIface* parent, uint32_t vlanId) {
    // Only the low 16 bits are checked and used as key: 0x10005 counts as 5, 4095 is accepted and
    // 4096 is refused.
    uint32_t id = vlanId & 0xFFFF;
    if (parent == nullptr || id >= kCfgVlanIds) return nullptr;
    header->kind = CfgIfaceKind_Vlan;
    auto* record = static_cast<CfgVlanIface*>(VChunk_Alloc(&s_vlans));
    if (record == nullptr) {
        Cfg_Printf("ERROR: Out of memory!\r\n");
        return nullptr;
    }
    record->header = *header;
    record->parent = parent;
    record->vlanId = vlanId;
    CfgVlanIface** slot = nullptr;
    try {
        // One look-up both finds an earlier VLAN and reserves a free entry, which starts as null.
        // The pointer stays usable because map entries do not move.
        slot = &s_vlanIds.try_emplace({parent, id}, nullptr).first->second;
    } catch (const std::bad_alloc&) {
        Cfg_Printf("ERROR: Out of memory!\r\n");
        record->parent = nullptr;
        return nullptr;
    }
    if (*slot) {
        Cfg_Printf("CFG Error: VLAN ID %u previously defined in %s\r\n", unsigned(id), (*slot)->header.name);
        // The refused record still counts in Cfg_VlanCount; its null parent tells it from a
        // registered VLAN.
        record->parent = nullptr;
        return nullptr;
    }
    *slot = record;
    // Filled in before registration and in the record only; the caller's header keeps its zeros.
    if (record->header.address == 0) record->header.address = parent->header.address;
    if (record->header.broadcast == 0) record->header.broadcast = parent->header.broadcast;
    if (!Cfg_RegisterIface(&record->header)) {
        // Without this the ID would stay taken by a VLAN that is not in the table.
        s_vlanIds.erase({parent, id});
        record->parent = nullptr;
        return nullptr;
    }
    uint32_t marker = kCfgMarkerOwnAddress;
    Cfg_AddIfaceRoute(&record->header.address, &marker);
    return record;
}

void Cfg_FreeVlans() {
    for (uint32_t i = 0; i < s_vlans.count; ++i) {
        auto* record = VChunk_At<CfgVlanIface>(s_vlans, i);
        // Unregistering unlinks by name, so a refused record must be skipped or it could unlink a
        // registered interface of the same name.
        if (Cfg_IfaceAt(record->header.index) == &record->header) Cfg_UnregisterIface(&record->header);
    }
    VChunk_Free(&s_vlans);
    s_vlanIds.clear();
}

uint32_t Cfg_VlanCount() { return s_vlans.count; }

CfgVlanIface* Cfg_VlanAt(uint32_t index) { return VChunk_At<CfgVlanIface>(s_vlans, index); }

CfgCoreIface* Cfg_AddIface(CfgIfaceHeader* header, const CfgIfaceBody* body) {
    header->kind = CfgIfaceKind_Core;
    CfgIfaceBody* slave = nullptr;
    if (s_pendingSlave.kind != 0) slave = static_cast<CfgIfaceBody*>(CfgPool_Alloc(&s_slaveBodies));
    auto* record = static_cast<CfgCoreIface*>(VChunk_Alloc(&s_cores));
    // On this path the parked block is left untouched and still owns its texts.
    if (record == nullptr || (s_pendingSlave.kind != 0 && slave == nullptr)) {
        Cfg_Printf("ERROR: Out of memory.\r\n");
        return nullptr;
    }
    record->header = *header;
    record->body = *body;
    if (slave) {
        *slave = s_pendingSlave;
        record->slaveBody = slave;
        // Cleared without releasing, since the record's slave body now holds the same text
        // pointers.
        s_pendingSlave = {};
    }
    if (!Cfg_RegisterIface(&record->header)) return nullptr;
    uint32_t marker = kCfgMarkerOwnAddress;
    Cfg_AddIfaceRoute(&record->header.address, &marker);
    return record;
}

void Cfg_SetIfaceExtra(const CfgIfaceBody* slave) {
    // The earlier block's texts are released first; the plain copy then takes over the pointers of
    // the new one.
    Cfg_ReleaseIfaceBody(&s_pendingSlave);
    s_pendingSlave = *slave;
}

void Cfg_ClearIfaceExtra() {
    Cfg_ReleaseIfaceBody(&s_pendingSlave);
    s_pendingSlave = {};
}

void Cfg_ReleaseIfaceTexts() {
    for (uint32_t i = 0; i < s_cores.count; ++i) {
        auto* record = VChunk_At<CfgCoreIface>(s_cores, i);
        Cfg_ReleaseIfaceBody(&record->body);
        if (record->slaveBody) Cfg_ReleaseIfaceBody(record->slaveBody);
    }
}

// Looks at the last record only, so it has to run before another interface is added. If that
// record is registered, nothing changes.
void Cfg_DropUnregisteredBodies() {
    // A record that could not be registered shares the line's texts; the line frees them.
    if (s_cores.count == 0) return;
    auto* record = VChunk_At<CfgCoreIface>(s_cores, s_cores.count - 1);
    if (Cfg_IfaceAt(record->header.index) != &record->header) {
        record->body.proxyArpText = nullptr;
        if (record->slaveBody) record->slaveBody->proxyArpText = nullptr;
    }
}

void Cfg_FreeIfaces() {
    for (uint32_t i = 0; i < s_cores.count; ++i) {
        auto* record = VChunk_At<CfgCoreIface>(s_cores, i);
        Cfg_ReleaseIfaceBody(&record->body);
        if (record->slaveBody) Cfg_ReleaseIfaceBody(record->slaveBody);
        if (Cfg_IfaceAt(record->header.index) == &record->header) Cfg_UnregisterIface(&record->header);
    }
    VChunk_Free(&s_cores);
    // The slave bodies live in this pool, so it goes only after the loop has released their texts.
    // It is set up again at once, ready for new records.
    CfgPool_Destroy(&s_slaveBodies);
    CfgPool_Init(&s_slaveBodies, sizeof(CfgIfaceBody), 0, CFGPOOL_ZERO);
}

void Cfg_AddIfaceRoute(const uint32_t* address, const uint32_t* marker) {
    // A single address beats every range in a look-up, so "the best route covers exactly this
    // address" is answered by the main table's single-address hash.
    if (Cfg_FindSingleRoute(Cfg_MainRouteTable(), address)) return;
    CfgCoreIface* core = Cfg_CoreIface();
    if (core == nullptr) return;
    CfgRouteRecord route{};
    // A range of one address, with the marker in place of a next hop. A second interface with the
    // same address finds this route and adds none.
    route.first = route.last = *address;
    route.gateway = *marker;
    route.iface = &core->header;
    Cfg_AddRoute(Cfg_MainRouteTable(), &route);
}

uint32_t Cfg_CoreIfaceCount() { return s_cores.count; }

CfgCoreIface* Cfg_CoreIfaceAt(uint32_t index) { return VChunk_At<CfgCoreIface>(s_cores, index); }
