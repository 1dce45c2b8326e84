/*
 * Saves repeated name searches by keeping the last answer per memo, tied to the store generation.
 */
#include "cfgparser/accessors/CfgKeyedAccess.h"

#include <cstring>

#include "cfgparser/engine/CfgEngine.h"
#include "foundation/StrNumber.h"

const void* Cfg_RememberedTable(CfgRememberedTable* memo, const char* name, CfgTableFinder find) {
    if (memo == nullptr || name == nullptr || find == nullptr) return nullptr;
    uint32_t generation = Cfg_StoreGeneration();
    if (memo->valid && memo->generation == generation && std::strcmp(memo->name, name) == 0) return memo->table;
    memo->table = find(name);
    memo->generation = generation;
    // A name too long for the memo is simply searched every time.
    memo->valid = std::strlen(name) < sizeof memo->name ? 1 : 0;
    // With the 64-byte field a name of 63 characters is remembered and one of 64 is not, so the
    // compared copy is never a cut one.
    if (memo->valid) Str_CopyN(memo->name, sizeof memo->name, name, sizeof memo->name - 1);
    return memo->table;
}
