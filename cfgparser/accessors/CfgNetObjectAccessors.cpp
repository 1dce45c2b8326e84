/*
 * Copies network objects out of the parsed store by index, with the name copied and the two texts
 * pointing into the object's value.
 */
#include <cstring>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "foundation/StrNumber.h"

uint32_t Cfg_GetNetObjectCount() { return Cfg_NetObjectCount(); }

int32_t Cfg_GetNetObject(CfgOrigin* origin, CfgNetObjectRec* record, uint32_t index) {
    const CfgNetObject* object = Cfg_NetObjectAt(index);
    if (object == nullptr || origin == nullptr || record == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(record, 0, sizeof *record);
    origin->disabled = object->disabled;
    origin->line = object->line;
    Str_CopyN(record->name, sizeof record->name, object->name, sizeof record->name - 1);
    const CfgNetValue* value = object->value;
    // Both texts are non-null even when the object has no value, so callers need no null test.
    record->address = value && value->text ? value->text : "";
    record->userAuth = value && value->privilegeText ? value->privilegeText : "";
    return 1;
}
