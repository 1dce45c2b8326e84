/*
 * Looks a name up as interface, network object, service and log receiver, in that order, and
 * answers the first holder that counts.
 */
#include "cfgmodel/core/CfgSharedNames.h"

#include <algorithm>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgItem.h"

const CFWCfgItem* NameHolder(CFWCfg& document, const CString& name, const std::vector<const CFWCfgItem*>& passing)
{
    for (const CFWCfgItem* holder : {document.FindInterface(name), document.FindNetObjectByName(name, true),
                                     document.FindService(name, true), document.FindLogHost(name, true)}) {
        // A skipped holder does not end the search: another kind may hold the name.
        if (holder && !holder->IsAutoCreated() && std::find(passing.begin(), passing.end(), holder) == passing.end())
            return holder;
    }
    return nullptr;
}
