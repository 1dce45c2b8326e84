// The protocol between the parse engine and the section handlers: the phase numbers and the
// handler signature, kept apart from the engine's own state.
#pragma once

#include <cstdint>

struct CfgParseCtx;

enum CfgPhase : int32_t {
    CfgPhase_GlobalInit = 0,
    CfgPhase_Begin = 1,
    CfgPhase_SectionStart = 2,
    CfgPhase_Line = 3,
    CfgPhase_RemLine = 4,
    CfgPhase_Comment = 5,
    CfgPhase_SectionEnd = 6,
    CfgPhase_Resolve = 7,
    CfgPhase_Finish = 8,
    CfgPhase_Final = 9,
    CfgPhase_Abort = 13,
    CfgPhase_Release = 14,
    CfgPhase_Free = 15,
    CfgPhase_GlobalExit = 16,
};

// A section handler: nonzero for success; 0 after recording an error in the context.
// `rest` and `token` point into the engine's working copy of the line during the line
// phases 3, 4 and 5 and are null otherwise.
typedef int32_t (*CfgSectionHandler)(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
