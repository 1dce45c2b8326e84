/*
 * Maps log severities between names and numbers through the parser's lookups, and picks by
 * firmware the severity used when no receiver is named.
 */
#include "cfgmodel/logs/CfgLogSeverity.h"

#include "cfgmodel/core/CFWCfg.h"
#include "cfgparser/CfgAccessors.h"

int32_t SeverityWithoutReceiver(const CFWCfg* document)
{
    return FirmwareOf(document) < kReceiverDefaultSeverityFirmware ? 5 : 100;
}

int32_t GetCfgLogSeverity(const char* name)
{
    if (!name || !*name)
        return 100;
    return Cfg_LogLevelId(name);
}

CString GetCfgLogSeverityText(int32_t severity)
{
    const char* text = Cfg_LogLevelName(severity);
    return text ? text : "";
}
