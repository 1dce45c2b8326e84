/*
 * Keeps named routing tables and finds the route for an address. Cfg_AddRoute copies each route
 * into a shared pool and links it into its table's list: single addresses first, by metric, then
 * ranges by size and metric. Single addresses are also hashed, so a look-up tries the hash and
 * then walks the ranges, where the first hit is the narrowest. Cfg_LookupRoute combines a table
 * with the main one, index 0, according to the table's ordering. Cfg_RoutesInit has to run first,
 * since the functions that add tables or routes refuse until it has set s_ready.
 */
#include "cfgparser/sections/CfgRouteTables.h"

#include <arpa/inet.h>

#include <new>

#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/engine/CfgEngine.h"

#include "foundation/StrNumber.h"
#include "foundation/SecretWipe.h"

namespace {

// Serials cycle within these bounds: 0xBFFFFFFF is followed by 0x40000000.
constexpr uint32_t kSerialFirst = 0x40000000u;
constexpr uint32_t kSerialLast = 0xBFFFFFFFu;

CfgPool s_routePool;
VChunk s_tables;
bool s_ready = false;
uint32_t s_serial = kSerialFirst;

// Routes hold addresses in network order. Comparing for equality works on them as they are, but
// "between" and "size" need host order.
uint32_t Host(uint32_t networkOrder) { return ntohl(networkOrder); }

bool Single(const CfgRouteRecord* r) { return r->first == r->last; }

// One less than the number of addresses: a /24 gives 255. That way the whole address space,
// 0xFFFFFFFF, still fits in 32 bits.
uint32_t Size(const CfgRouteRecord* r) { return Host(r->last) - Host(r->first); }

void** Bucket(CfgRoutingTable* table, uint32_t address) {
    return &table->hash.buckets[CfgHash_Bucket(&table->hash, Host(address))];
}

// Routes of one address stay ordered by metric in their chain (the earlier of equal metrics
// first), so the first found for an address is the one that wins.
void HashLink(CfgRoutingTable* table, CfgRouteRecord* route) {
    void** bucket = Bucket(table, route->first);
    CfgRouteRecord* previous = nullptr;
    for (auto* r = static_cast<CfgRouteRecord*>(*bucket); r; r = r->hashNext) {
        // A bucket can also hold other addresses, which are stepped over. With metrics 10 and 20
        // present for an address, a new 10 stops at the 20 and lands behind the first 10.
        if (r->first == route->first && r->metric > route->metric) break;
        previous = r;
    }
    if (previous) {
        route->hashNext = previous->hashNext;
        previous->hashNext = route;
    } else {
        route->hashNext = static_cast<CfgRouteRecord*>(*bucket);
        *bucket = route;
    }
}

// The last route of each metric (single addresses) and of each size and metric (ranges):
// a new route goes behind the last one whose key is not above its own.
struct RouteOrder {
    std::map<uint32_t, CfgRouteRecord*> singles;
    std::map<std::pair<uint32_t, uint32_t>, CfgRouteRecord*> ranges;
};

RouteOrder* OrderOf(CfgRoutingTable* table) {
    // Created with the first route of a table; null when memory runs out. FreeTable deletes it.
    if (table->order == nullptr) table->order = new (std::nothrow) RouteOrder;
    return static_cast<RouteOrder*>(table->order);
}

void WipeHost(CfgRouteHost* host) {
    Secret_Wipe(host->password, sizeof host->password);
    Secret_Wipe(host->url, sizeof host->url);
}

void FreeHosts(CfgRoutingTable* table) {
    for (uint32_t i = 0; i < table->entries.count; ++i) {
        auto* entry = VChunk_At<CfgRouteEntry>(table->entries, i);
        // Passwords and URLs are overwritten while the memory is still held, before the chunk
        // gives it back.
        for (uint32_t h = 0; h < entry->hosts.count; ++h) WipeHost(VChunk_At<CfgRouteHost>(entry->hosts, h));
        if (entry->hosts.papItems) VChunk_Free(&entry->hosts);
    }
}

void FreeTable(CfgRoutingTable* table) {
    CfgHash_Clear(&table->hash);
    // The host lists hang from the entries, so they go before the entries do. The routes are not
    // freed here: they belong to the pool, which the callers destroy afterwards.
    FreeHosts(table);
    VChunk_Free(&table->entries);
    delete static_cast<RouteOrder*>(table->order);
    table->order = nullptr;
}

const CfgRouteRecord* SingleIn(const CfgRoutingTable* table, uint32_t address) {
    // A table without single routes may have no buckets yet.
    if (table == nullptr || table->hash.buckets == nullptr) return nullptr;
    auto* chain = static_cast<CfgRouteRecord*>(
        table->hash.buckets[CfgHash_Bucket(&table->hash, Host(address))]);
    for (; chain; chain = chain->hashNext) {
        // The chain is ordered by metric, so the first match is the best one.
        if (chain->first == address) return chain;
    }
    return nullptr;
}

const CfgRouteRecord* LookupIn(const CfgRoutingTable* table, uint32_t address) {
    if (table == nullptr) return nullptr;
    if (const CfgRouteRecord* single = SingleIn(table, address)) return single;
    uint32_t host = Host(address);
    // Starting at firstRange skips the single addresses. Ranges run from small to large, so a /24
    // is met before the /16 around it whatever their metrics are.
    for (const CfgRouteRecord* r = table->firstRange; r; r = r->next) {
        if (host >= Host(r->first) && host <= Host(r->last)) return r;
    }
    return nullptr;
}

}  // namespace

int32_t Cfg_RoutesInit() {
    Cfg_RoutesFree();
    CfgPool_Init(&s_routePool, sizeof(CfgRouteRecord), 0, 0);
    if (!VChunk_Init(&s_tables, sizeof(CfgRoutingTable), 0)) return 0;
    // Must be set before the call below, which refuses while it is false. The table made there is
    // the first, and so the one Cfg_MainRouteTable returns.
    s_ready = true;
    return Cfg_NewRouteTable("") != nullptr;
}

void Cfg_RoutesFree() {
    if (!s_ready) return;
    for (uint32_t i = 0; i < s_tables.count; ++i) FreeTable(VChunk_At<CfgRoutingTable>(s_tables, i));
    VChunk_Free(&s_tables);
    CfgPool_Destroy(&s_routePool);
    // Makes a second call harmless and lets Cfg_RoutesInit start by calling this. The serial is
    // not reset, so numbering goes on across a reload.
    s_ready = false;
}

void Cfg_ReleaseRoutes() {
    if (!s_ready) return;
    // The tables stay: rules, interfaces, DHCP relays and link monitors point to them.
    for (uint32_t i = 0; i < s_tables.count; ++i) {
        CfgRoutingTable* table = VChunk_At<CfgRoutingTable>(s_tables, i);
        FreeTable(table);
        CfgHash_Init(&table->hash);
        // These point into the pool destroyed below; left in place, the next Cfg_AddRoute would
        // link through freed records.
        table->routes = nullptr;
        table->firstRange = nullptr;
        table->lastSingle = nullptr;
    }
    CfgPool_Destroy(&s_routePool);
    CfgPool_Init(&s_routePool, sizeof(CfgRouteRecord), 0, 0);
    Cfg_StoresReleased();
}

CfgRoutingTable* Cfg_NewRouteTable(const char* name) {
    if (!s_ready) return nullptr;
    auto* table = static_cast<CfgRoutingTable*>(VChunk_Alloc(&s_tables));
    if (table == nullptr) return nullptr;
    Str_CopyN(table->name, sizeof table->name, name ? name : "", sizeof table->name - 1);
    table->index = int32_t(s_tables.count - 1);
    CfgHash_Init(&table->hash);
    if (!VChunk_Init(&table->entries, sizeof(CfgRouteEntry), 0)) return nullptr;
    return table;
}

CfgRouteRecord* Cfg_AddRoute(CfgRoutingTable* table, const CfgRouteRecord* route) {
    if (table == nullptr || !s_ready) return nullptr;
    auto* copy = static_cast<CfgRouteRecord*>(CfgPool_Alloc(&s_routePool));
    if (copy == nullptr) return nullptr;
    *copy = *route;
    copy->table = table;
    // Overrides whatever serial the caller's record carried, as the table and the links are
    // overridden too.
    copy->serial = s_serial;
    s_serial = s_serial == kSerialLast ? kSerialFirst : s_serial + 1;
    copy->next = nullptr;
    copy->hashNext = nullptr;

    RouteOrder* order = OrderOf(table);
    if (order == nullptr) return nullptr;
    // `link` is the pointer that will lead to the new route; the head of the list unless a route
    // belongs in front.
    CfgRouteRecord** link = &table->routes;
    if (Single(copy)) {
        // Finds the first metric above the new one and steps back to the last route not above it.
        // With 10, 10, 20 a new 10 goes behind the second 10 and becomes the last of its metric.
        auto behind = order->singles.upper_bound(copy->metric);
        if (behind != order->singles.begin()) link = &std::prev(behind)->second->next;
        order->singles[copy->metric] = copy;
        // The last route of the highest metric ends the single addresses, and the ranges begin
        // behind it.
        table->lastSingle = order->singles.rbegin()->second;
    } else {
        std::pair<uint32_t, uint32_t> key(Size(copy), copy->metric);
        auto behind = order->ranges.upper_bound(key);
        // The smallest range so far goes behind the last single address, or to the head when there
        // is none, which keeps the two groups apart.
        if (behind != order->ranges.begin()) link = &std::prev(behind)->second->next;
        else if (table->lastSingle) link = &table->lastSingle->next;
        order->ranges[key] = copy;
    }
    copy->next = *link;
    *link = copy;
    if (!Single(copy)) {
        // The first range changes only if there was none or the new one landed directly in front
        // of it.
        if (table->firstRange == nullptr || table->firstRange == copy->next) table->firstRange = copy;
        return copy;
    }
    ++table->hash.count;
    if (CfgHash_Grow(&table->hash)) {
        // Growing changes the buckets, so the single addresses are linked anew. The new route is
        // already in the list and is covered by the loop, which ends at the first range.
        for (CfgRouteRecord* r = table->routes; r && Single(r); r = r->next) {
            r->hashNext = nullptr;
            HashLink(table, r);
        }
    } else {
        HashLink(table, copy);
    }
    return copy;
}

CfgRouteRecord* Cfg_LookupRoute(const CfgRoutingTable* table, const uint32_t* address) {
    const CfgRoutingTable* main = Cfg_MainRouteTable();
    const CfgRouteRecord* found = nullptr;
    if (table == nullptr || table == main) {
        found = LookupIn(main, *address);
    } else if (table->ordering == CfgRouteOrdering_First) {
        found = LookupIn(table, *address);
        if (found == nullptr) found = LookupIn(main, *address);
    } else if (table->ordering == CfgRouteOrdering_Only) {
        found = LookupIn(table, *address);
    } else {
        found = LookupIn(main, *address);
        // In this ordering the main table wins unless it has nothing or just a route touching
        // either end of the address space, as a default route does; then the table's own route is
        // preferred if it has one. Both constants read the same in either byte order.
        if (found == nullptr || found->first == 0 || found->last == 0xFFFFFFFFu) {
            const CfgRouteRecord* own = LookupIn(table, *address);
            if (own) found = own;
        }
    }
    return const_cast<CfgRouteRecord*>(found);
}

// Looks in the given table alone and skips ranges: it answers whether this exact address has a
// route.
CfgRouteRecord* Cfg_FindSingleRoute(const CfgRoutingTable* table, const uint32_t* address) {
    return const_cast<CfgRouteRecord*>(SingleIn(table, *address));
}

CfgRoutingTable* Cfg_FindRouteTable(const char* name) {
    if (name == nullptr) return nullptr;
    for (uint32_t i = 0; i < s_tables.count; ++i) {
        CfgRoutingTable* table = VChunk_At<CfgRoutingTable>(s_tables, i);
        if (Str_EqualNoCase(table->name, name)) return table;
    }
    return nullptr;
}

// The serial the next added route will get, not the last one given out.
uint32_t Cfg_RouteSerial() { return s_serial; }

void Cfg_SetRouteSerial(uint32_t serial) {
    // A value outside the range, such as 0, restarts at 0x40000000.
    s_serial = serial < kSerialFirst || serial > kSerialLast ? kSerialFirst : serial;
}

CfgRoutingTable* Cfg_MainRouteTable() { return VChunk_At<CfgRoutingTable>(s_tables, 0); }

uint32_t Cfg_RouteTableCount() { return s_tables.count; }

CfgRoutingTable* Cfg_RouteTableAt(uint32_t index) { return VChunk_At<CfgRoutingTable>(s_tables, index); }
