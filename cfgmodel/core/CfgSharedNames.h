// The one set of names the 8.x parser keeps interfaces and groups, network objects, services
// and log receivers under, and the places its text writes such a name: a rename the text
// cannot hold is refused (CFWCfgItem::RefuseSharedName).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/CString.h"

class CFWCfg;
class CFWCfgItem;

// Where the 8.x text writes an entry's name, besides its definition: each place has words the
// parser reads for itself (cfgparser/CfgNameWords.h).
enum : uint32_t {
    kCfgNameFirstOnLine = 0x1,    // first on a line (its own, a route's): END and REM are the engine's
    kCfgNameInIfaceRef = 0x2,     // an interface reference: no '.'; "*", "any", "all" are every interface
    kCfgNameInRuleService = 0x4,  // a rule's service: the rule's protocol and group words
};

// What holds `name` among the written entries of that set, other than the entries in `passing`
// (the renamed entry, and the objects that take new names with it); null when none does. The
// document's own entries (built-in interfaces and log receiver groups, entries made for texts)
// are never written and hold no name: the names the parser makes itself are its to answer
// (Cfg_IsBuiltinName).
const CFWCfgItem* NameHolder(CFWCfg& document, const CString& name, const std::vector<const CFWCfgItem*>& passing);
