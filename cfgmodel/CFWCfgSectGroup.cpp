/*
 * Answers whether a group is in use by asking its parent section, when the caller wants that, and
 * then its sub-sections, stopping at the first yes; a group without sub-sections adds no use of
 * its own.
 */
#include "cfgmodel/CFWCfgSectGroup.h"

CFWCfgSectGroup::CFWCfgSectGroup(CFWCfg* document, CFWCfgSect* parentSection, int32_t value)
    : CFWCfgSect(document, parentSection), m_value(value)
{
    SetFlags(kNamedSubSect | kGroup | kInitValue);
}

bool CFWCfgSectGroup::HasUsedObjects(bool withParents, CFWCfg* document)
{
    if (withParents && GetParentSection() && GetParentSection()->HasUsedObjects(true, document))
        return true;
    for (int i = 0; i < GetSubSectCount(); ++i) {
        if (GetSubSect(i)->HasUsedObjects(withParents, document))
            return true;
    }
    return false;
}

bool CFWCfgSectGroup::WantsComments() { return false; }
bool CFWCfgSectGroup::IsSubSectUnique(CFWCfgSect*) { return false; }
