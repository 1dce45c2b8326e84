/*
 * Copies parsed schedule records out by index; a null pointer or an index without a schedule
 * yields 0 and leaves both outputs untouched.
 */
#include <cstring>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/sections/CfgSchedules.h"

uint32_t Cfg_GetScheduleCount() { return Cfg_ScheduleCount(); }

int32_t Cfg_GetSchedule(CfgOrigin* origin, CfgScheduleRec* record, uint32_t index) {
    if (origin == nullptr || record == nullptr) return 0;
    const CfgScheduleRec* stored = Cfg_ScheduleAt(index);
    if (stored == nullptr) return 0;
    origin->disabled = stored->disabled;
    origin->line = int32_t(stored->line);
    *record = *stored;
    return 1;
}
