#include "foundation/ErrorCode.h"

namespace {
thread_local int t_errorCode = ERR_NONE;
}

void Err_Set(int code) { t_errorCode = code; }

int Err_Get(void) { return t_errorCode; }
