#include "cfgmodel/core/CFWCfgStringItem.h"

void CFWCfgStringItem::SetName(const CString& name)
{
    // Through the section, so its name index and rename notifications follow; an entry
    // outside a section only stores the trimmed text.
    if (!GetSection()) {
        SetString(m_name, name);
        return;
    }
    Rename(m_name, name);
}

bool CFWCfgStringItem::IsEqual(const CFWCfgStringItem* other) const
{
    return other && CFWCfgItem::IsEqual(other) && m_name == other->m_name;
}
