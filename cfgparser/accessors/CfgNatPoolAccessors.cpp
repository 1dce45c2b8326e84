/*
 * Copies NAT pools out of the parsed store by index. Names and numbers are copied, while the
 * address range and proxy ARP texts are pointers into the store and must not be used after it is
 * cleaned up.
 */
#include <cstring>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/sections/CfgIfaceSets.h"
#include "cfgparser/sections/CfgNatPools.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "foundation/StrNumber.h"

uint32_t Cfg_GetNatPoolCount() { return Cfg_NatPoolCount(); }

int32_t Cfg_GetNatPool(CfgOrigin* origin, CfgNatPoolRec* record, uint32_t index) {
    const CfgNatPool* pool = Cfg_NatPoolAt(index);
    if (pool == nullptr || origin == nullptr || record == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(record, 0, sizeof *record);
    origin->disabled = pool->disabled;
    origin->line = pool->line;
    Str_CopyN(record->name, sizeof record->name, pool->name, sizeof record->name - 1);
    Str_CopyN(record->ipPoolName, sizeof record->ipPoolName, pool->ipPoolName, sizeof record->ipPoolName - 1);
    // The range is reported only when the pool draws its addresses from one; otherwise, or when
    // the text is empty, addressRange stays null and callers must test for that.
    if (pool->source == CfgNatPoolAddresses::Range && pool->range && pool->range->text && *pool->range->text) {
        record->addressRange = pool->range->text;
    }
    record->count = pool->count;
    record->flags = pool->flags;
    record->expire = pool->expire;
    record->unused = pool->unused;
    record->maxStates = pool->maxStates;
    if (pool->proxyArp && pool->proxyArp->text && *pool->proxyArp->text) record->proxyArp = pool->proxyArp->text;
    return 1;
}
