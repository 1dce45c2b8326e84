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

const char* Cfg_IfaceNameOwner(const char*) { return nullptr; }
const char* Cfg_IfaceGroupNameOwner(const char*) { return nullptr; }
const char* Cfg_ServiceNameOwner(const char*) { return nullptr; }

// The routing-table store comes with the ROUTES section: until then no table is known, so a
// PBRTABLE other than "main" fails.
CfgRoutingTable* Cfg_FindRouteTable(const char*) { return nullptr; }
CfgRoutingTable* Cfg_MainRouteTable() { return nullptr; }

// TEMPORARY, until the settings store lands: the setting's default, which no SETTINGS line
// can change (its line is only accepted with a module that does not exist).
int32_t Cfg_SettingNetobjWildcardMisses() { return 1; }
