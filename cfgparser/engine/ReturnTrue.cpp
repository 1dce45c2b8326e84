/*
 * Answers every phase with success and leaves its arguments untouched.
 */
#include "cfgparser/engine/ReturnTrue.h"

int32_t ReturnTrue(int32_t, char*, char*, CfgParseCtx*) { return 1; }
