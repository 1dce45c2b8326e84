// Status lines of the link layer go to the application's daily log through one
// sink that the application installs; until then they are dropped.
#pragma once

#include "platform/WinTypes.h"

using LinkLogSink = void (*)(const char* line);

void LinkLog_SetSink(LinkLogSink sink);
void LinkLog_Write(const char* format, ...) FL_PRINTF(1, 2);
