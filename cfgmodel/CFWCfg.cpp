#include "cfgmodel/CFWCfg.h"

#include "cfgmodel/CFWCfgSect.h"

CFWCfg::~CFWCfg()
{
    m_destroying = true;
    std::vector<CFWCfgSect*> sections;
    sections.swap(m_sections);
    for (CFWCfgSect* section : sections)
        delete section;
}

void CFWCfg::AddSection(CFWCfgSect* section)
{
    if (section)
        m_sections.push_back(section);
}

void CFWCfg::DetachSection(CFWCfgSect* section)
{
    for (size_t i = 0; i < m_sections.size(); ++i) {
        if (m_sections[i] == section) {
            m_sections.erase(m_sections.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

CFWCfgSect* CFWCfg::GetSection(int index) const
{
    if (index < 0 || index >= GetSectionCount())
        return nullptr;
    return m_sections[static_cast<size_t>(index)];
}

CFWCfgSect* CFWCfg::FindSection(const char* name) const
{
    for (CFWCfgSect* section : m_sections) {
        if (CFWCfgSect* found = section->FindByName(name, false))
            return found;
    }
    return nullptr;
}

void CFWCfg::SetModified(int modified)
{
    // Sections and entries going away with the document change nothing any more.
    if (!m_destroying)
        m_modified = modified != 0;
}

bool CFWCfg::ValidateItemInSections(CFWCfgItem* entry, const CStringArray& sectionNames)
{
    for (INT_PTR i = 0; i < sectionNames.GetSize(); ++i) {
        CFWCfgSect* section = FindSection(sectionNames[i]);
        if (section && !section->ValidateItem(entry))
            return false;
    }
    return true;
}
