#include "cfgparser/sections/CfgIfaceStore.h"

#include <cstring>

#include "cfgparser/CfgParser.h"
#include "cfgparser/engine/CfgStore.h"
#include "cfgparser/sections/CfgRouteTables.h"

namespace {

VChunk s_cores;
CfgIfaceBody s_pendingSlave;

}  // namespace

int32_t Cfg_InitIfaceStores() { return VChunk_Init(&s_cores, sizeof(CfgCoreIface), 0); }

void Cfg_FreeIfaceStores() { Cfg_FreeIfaces(); }

CfgCoreIface* Cfg_AddIface(CfgIfaceHeader* header, const CfgIfaceBody* body) {
    header->kind = CfgIfaceKind_Core;
    auto* record = static_cast<CfgCoreIface*>(VChunk_Alloc(&s_cores));
    if (record == nullptr) {
        Cfg_Printf("ERROR: Out of memory.\r\n");
        return nullptr;
    }
    record->header = *header;
    record->body = *body;
    if (s_pendingSlave.kind != 0) {
        record->slaveBody = s_pendingSlave;
        s_pendingSlave = {};
    }
    if (!Cfg_RegisterIface(&record->header)) return nullptr;
    uint32_t marker = kCfgMarkerOwnAddress;
    Cfg_AddIfaceRoute(&record->header.address, &marker);
    return record;
}

void Cfg_SetIfaceExtra(const CfgIfaceBody* slave) { s_pendingSlave = *slave; }

void Cfg_ClearIfaceExtra() { s_pendingSlave = {}; }

void Cfg_FreeIfaces() {
    for (uint32_t i = 0; i < s_cores.count; ++i) {
        auto* record = VChunk_At<CfgCoreIface>(s_cores, i);
        if (Cfg_IfaceAt(record->header.index) == &record->header) Cfg_UnregisterIface(&record->header);
    }
    VChunk_Free(&s_cores);
}

void Cfg_AddIfaceRoute(const uint32_t* address, const uint32_t* marker) {
    // A single address beats every range in a look-up, so "the best route covers exactly this
    // address" is answered by the main table's single-address hash.
    if (Cfg_FindSingleRoute(Cfg_MainRouteTable(), address)) return;
    CfgCoreIface* core = Cfg_CoreIface();
    if (core == nullptr) return;
    CfgRouteRecord route{};
    route.first = route.last = *address;
    route.gateway = *marker;
    route.iface = &core->header;
    Cfg_AddRoute(Cfg_MainRouteTable(), &route);
}

uint32_t Cfg_CoreIfaceCount() { return s_cores.count; }

const CfgCoreIface* Cfg_CoreIfaceAt(uint32_t index) { return VChunk_At<CfgCoreIface>(s_cores, index); }
