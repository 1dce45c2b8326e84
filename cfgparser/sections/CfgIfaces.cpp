// The IFACES row: owns the interface table for the parse. Interface lines are not read yet
// and are refused, so that nothing passes unread.
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/sections/CfgIfaceTable.h"
#include "cfgparser/sections/CfgSections.h"

int32_t CfgSect_Ifaces(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        Cfg_IfaceTableInit();
        return 1;
    case CfgPhase_Free:
        Cfg_IfaceTableFree();
        return 1;
    default:
        return CfgSect_NotSupported(phase, rest, token, ctx);
    }
}
