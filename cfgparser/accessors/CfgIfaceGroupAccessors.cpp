/*
 * Copies interface groups out of the parsed store by index; a get returns 0 and leaves its outputs
 * alone when the index finds no group or an output pointer is null.
 */
#include <cstring>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/sections/CfgIfaceSets.h"
#include "foundation/StrNumber.h"

uint32_t Cfg_GetIfaceGroupCount() { return Cfg_IfaceGroupCount(); }

int32_t Cfg_GetIfaceGroup(CfgOrigin* origin, CfgIfaceGroupRec* record, uint32_t index) {
    const CfgIfaceGroup* group = Cfg_IfaceGroupAt(index);
    if (group == nullptr || origin == nullptr || record == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(record, 0, sizeof *record);
    origin->disabled = group->disabled;
    origin->line = group->line;
    Str_CopyN(record->name, sizeof record->name, group->name, sizeof record->name - 1);
    record->flags = group->set ? group->set->flags : 0;
    // This points into the store instead of copying, so it lives no longer than the parsed group;
    // it is not null even when the group has no set.
    record->members = group->set && group->set->text ? group->set->text : "";
    return 1;
}
