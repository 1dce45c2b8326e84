// The section base of SERVICES and SCHEDULES: entries loaded one per parser row, an exact
// duplicate of an entry of this section or a parent section dropped, and a name clash kept
// as the entry's pending error.
#pragma once

#include <vector>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgMessages.h"

class CFWCfgNamedRowsSect : public CFWCfgSect {
public:
    using CFWCfgSect::CFWCfgSect;

protected:
    // Not unique when another entry of this section is the same (`same`), or the parent
    // section says so. Equal entries have equal names: only those are compared.
    template <class T>
    bool IsUniqueAmongSameName(CFWCfgItem* entry, bool (T::*same)(const T&) const)
    {
        auto* typed = dynamic_cast<T*>(entry);
        if (!typed)
            return true;
        m_sameName.clear();
        GetItemsNamed(typed->GetNameSz(), m_sameName);
        for (CFWCfgItem* other : m_sameName) {
            auto* candidate = dynamic_cast<T*>(other);
            if (candidate && candidate != typed && (typed->*same)(*candidate))
                return false;
        }
        return GetParentSection() ? GetParentSection()->IsItemUnique(entry) : true;
    }

    // The end of a row's load, once the entry holds the row: its comment lines, then a
    // duplicate is deleted (false) or the entry is checked and kept (true).
    bool KeepLoadedRow(CFWCfgItem* entry, int32_t line, CString& comment, int& commentIndex)
    {
        try {
            commentIndex = AttachComments(entry, line, comment, commentIndex);
            if (!IsItemUnique(entry)) {
                entry->DoDelete();
                return false;
            }
            ValidateItem(entry);
        } catch (CFWCfgItemException* e) {
            HandleCfgItemException(e);
        }
        entry->SetPresent(1);
        return true;
    }

private:
    std::vector<CFWCfgItem*> m_sameName;
};
