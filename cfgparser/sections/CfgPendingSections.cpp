// What the sections that are not parsed yet answer: their rows refuse every line, and their
// stores own no names.
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgNameSpace.h"
#include "cfgparser/sections/CfgSections.h"
#include "foundation/Format.h"

int32_t CfgSect_NotSupported(int32_t phase, char*, char* token, CfgParseCtx* ctx) {
    if (phase != CfgPhase_Line && phase != CfgPhase_RemLine) return 1;
    return Cfg_Error(ctx, 0, token,
                     Str_FormatTemp("Section %s is not supported by this parser yet",
                                    Cfg_CurrentSectionName(ctx)));
}

