// Stand-ins for the sections whose classes are still to come: each carries its row's name,
// reads nothing, answers the document's lookups with nothing (or with the entries a caller
// put in), and writes only its header and footer. Each real section class replaces its row
// of CFWCfg::CreateDefaultSections.
#pragma once

#include "cfgmodel/CFWCfgItem.h"
#include "cfgmodel/CFWCfgSect.h"
#include "cfgmodel/CFWCfgSectGroup.h"

// A named entry of a stand-in section (a caller may put entries in, e.g. pre-shared keys).
class CFWCfgStubItem : public CFWCfgItem {
public:
    explicit CFWCfgStubItem(CFWCfgSect* section) : CFWCfgItem(section) {}
    CString GetName() const override { return m_name; }
    void SetName(const CString& name) override { StoreName(m_name, name); }

private:
    CString m_name;
};

class CFWCfgStubSect : public CFWCfgSect {
public:
    CFWCfgStubSect(CFWCfg* document, const char* name, CFWCfgSect* parentSection);

    bool Parse() override;
    CFWCfgItem* CreateItem() override;
    // Nothing of the 8.x text was read, so nothing is written back.
    bool HasContent() override;
    bool Write(CString& out, CFWCfgDocList& documents, int flags) override;
};

// Writes only its own header and footer, none of its sub-sections.
class CFWCfgStubGroup : public CFWCfgSectGroup {
public:
    CFWCfgStubGroup(CFWCfg* document, const char* name, CFWCfgSect* parentSection);

    bool Parse() override;
    bool HasContent() override;
    bool Write(CString& out, CFWCfgDocList& documents, int flags) override;
};

// IPSEC: a group holding the PSK and VPNIFACES sub-sections.
class CFWCfgIPsecStubSect : public CFWCfgStubGroup {
public:
    CFWCfgIPsecStubSect(CFWCfg* document, CFWCfgSect* parentSection);
};

// PBR_TABLES: PBR_TABLE_main and, at load, one empty named sub-section PBR_TABLE_<name> for
// each routing table of the parse; the tables are found by their short names.
class CFWCfgPBRTablesStubSect : public CFWCfgStubGroup {
public:
    explicit CFWCfgPBRTablesStubSect(CFWCfg* document);

    bool Parse() override;
    CFWCfgSect* FindTable(const char* shortName) const;

private:
    CFWCfgSect* AddTable(const char* shortName);
};
