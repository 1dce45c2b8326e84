/*
 * Writes one unsigned limit as an integer attribute, building any warning before the value is
 * lowered so that the text still shows the configured number.
 */
#include "cfgmodel/rules/CfgLimitXml.h"

#include "cfgmodel/CfgMessages.h"
#include "cfgmodel/CfgXml.h"
#include "platform/CString.h"

void AppendXmlLimit(std::string& out, const char* name, uint64_t value, const CFWCfgItem* entry)
{
    if (value > kXmlIntegerMax) {
        CString reason;
        reason.Format("%s %llu is above the 9.x maximum; written as %llu.", name, static_cast<unsigned long long>(value),
                      static_cast<unsigned long long>(kXmlIntegerMax));
        AddCfgItemMessage(CFGMSG_WARNING, entry, reason);
        value = kXmlIntegerMax;
    }
    // Cannot wrap: 3000000000 arrives here as 2147483647.
    AppendXmlIntAttr(out, name, static_cast<int32_t>(value));
}
