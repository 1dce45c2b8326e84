#include <cstring>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/sections/CfgAlgs.h"
#include "foundation/StrNumber.h"

uint32_t Cfg_GetAlgCount() { return Cfg_AlgCount(); }

int32_t Cfg_GetAlg(CfgOrigin* origin, CfgAlgRec* record, uint32_t index) {
    if (origin == nullptr || record == nullptr) return 0;
    const CfgAlg* alg = Cfg_AlgAt(index);
    if (alg == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(record, 0, sizeof *record);
    origin->disabled = alg->disabled;
    origin->line = alg->line;
    Str_CopyN(record->name, sizeof record->name, alg->name, kCfgAlgNameMax);
    Str_CopyN(record->type, sizeof record->type, alg->type, kCfgAlgNameMax);
    record->settings = alg->settings.data ? alg->settings.data : "";
    return 1;
}
