// The configuration document: the sections of one gateway's configuration, in writing
// order. This holds what the sections and entries need of it; loading and writing
// build on it.
#pragma once

#include <vector>

#include "platform/CString.h"
#include "platform/CArray.h"

class CFWCfgItem;
class CFWCfgSect;

class CFWCfg {
public:
    CFWCfg() = default;
    CFWCfg(const CFWCfg&) = delete;
    CFWCfg& operator=(const CFWCfg&) = delete;
    virtual ~CFWCfg();

    // The document owns its sections.
    void AddSection(CFWCfgSect* section);
    void DetachSection(CFWCfgSect* section);
    int GetSectionCount() const { return static_cast<int>(m_sections.size()); }
    CFWCfgSect* GetSection(int index) const;
    // The first section, or named sub-section of a group, with that name.
    CFWCfgSect* FindSection(const char* name) const;

    void SetParentDocument(CFWCfg* parent) { m_parent = parent; }
    CFWCfg* GetParentDocument() const { return m_parent; }

    void SetModified(int modified);
    bool IsModified() const { return m_modified != 0; }
    void SetHasErrors(int hasErrors) { m_hasErrors = hasErrors != 0; }
    bool HasErrors() const { return m_hasErrors != 0; }

    // Each named section checks the entry with its own ValidateItem.
    bool ValidateItemInSections(CFWCfgItem* entry, const CStringArray& sectionNames);

private:
    std::vector<CFWCfgSect*> m_sections;
    CFWCfg* m_parent = nullptr;
    int m_modified = 0;
    int m_hasErrors = 0;
    bool m_destroying = false;
};
