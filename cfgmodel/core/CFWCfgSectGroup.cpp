/*
 * Tells whether a group of sub-sections is in use and writes the group to a text buffer. Both jobs
 * turn to the parent section first and then take the sub-sections in index order. Writing also
 * asks, per sub-section, which documents its referrers belong to.
 */
#include "cfgmodel/core/CFWCfgSectGroup.h"

CFWCfgSectGroup::CFWCfgSectGroup(CFWCfg* document, CFWCfgSect* parentSection, int32_t value)
    : CFWCfgSect(document, parentSection), m_value(value)
{
    SetFlags(kNamedSubSect | kGroup | kInitValue);
}

bool CFWCfgSectGroup::HasUsedObjects(bool withParents, CFWCfg* document)
{
    if (withParents && GetParentSection() && GetParentSection()->HasUsedObjects(true, document))
        return true;
    // A parent that reports no use does not end the search; the sub-sections are still asked.
    for (int i = 0; i < GetSubSectCount(); ++i) {
        if (GetSubSect(i)->HasUsedObjects(withParents, document))
            return true;
    }
    return false;
}

bool CFWCfgSectGroup::WantsComments() { return false; }
bool CFWCfgSectGroup::IsSubSectUnique(CFWCfgSect*) { return false; }

bool CFWCfgSectGroup::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    if (!GetDocument())
        return false;
    bool own = JoinWrittenDocuments(documents) == GetDocument();
    if (GetParentSection())
        GetParentSection()->Write(out, documents, flags);
    for (int i = 0; i < GetSubSectCount(); ++i) {
        CFWCfgSect* subSect = GetSubSect(i);
        // When the joined document is this group's own, the referrer loop is skipped and each
        // sub-section is written. Otherwise one referrer from a later document is enough.
        bool used = own;
        for (int k = 0; !used && k < subSect->GetReferrerCount(); ++k) {
            CFWCfgObject* referrer = subSect->GetReferrer(k);
            CFWCfgObject* owner = referrer ? referrer->GetOwner() : nullptr;
            used = owner && IsLaterDocument(documents, owner->GetDocument());
        }
        if (used)
            subSect->Write(out, documents, flags);
    }
    return true;
}
