// The ROUTES row: keeps the routing-table store from program start to exit, emptied for every
// parse. Route lines are not read yet and are refused, so that nothing passes unread.
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/sections/CfgRouteTables.h"
#include "cfgparser/sections/CfgSections.h"

namespace {

constexpr const char* kOutOfMemory = "Out of memory allocating configuration data";

}  // namespace

int32_t CfgSect_Routes(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_GlobalInit:
        return Cfg_RoutesInit() ? 1 : Cfg_ErrorNoLine(ctx, 1954, kOutOfMemory);
    case CfgPhase_Begin:
        return Cfg_RoutesInit() ? 1 : Cfg_ErrorNoLine(ctx, 2009, kOutOfMemory);
    case CfgPhase_Free:
        return Cfg_RoutesInit() ? 1 : Cfg_ErrorNoLine(ctx, 2115, kOutOfMemory);
    case CfgPhase_GlobalExit:
        Cfg_RoutesFree();
        return 1;
    default:
        return CfgSect_NotSupported(phase, rest, token, ctx);
    }
}
