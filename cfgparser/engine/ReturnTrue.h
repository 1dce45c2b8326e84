// A section handler of the configuration parser that accepts every phase.
#pragma once

#include "cfgparser/CfgSectionHandler.h"

// Does nothing and answers 1, whatever it is given.
int32_t ReturnTrue(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
