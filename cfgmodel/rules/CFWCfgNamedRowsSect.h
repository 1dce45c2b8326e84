// The section base of SERVICES and SCHEDULES: entries loaded one per parser row, an exact
// duplicate of an entry of this section or a parent section dropped, and a name clash kept
// as the entry's pending error.
#pragma once

#include <vector>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/core/CfgRowLoader.h"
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

    // The end of a row's load, once the entry holds the row and its comment lines: a
    // duplicate is deleted (false) or the entry is checked and kept (true).
    bool KeepLoadedRow(CFWCfgItem* entry) { return KeepUniqueRow(*this, entry); }

    // Every row through the row loader, ended by KeepLoadedRow.
    template <class Rec, class Load>
    bool LoadNamedRows(const ParserRows<Rec>& rows, Load load, bool trailingComments = true)
    {
        return LoadParserRows(*this, rows, load,
                              RowKeeping{[this](CFWCfgItem* entry) { return KeepLoadedRow(entry); }, trailingComments});
    }

private:
    std::vector<CFWCfgItem*> m_sameName;
};
