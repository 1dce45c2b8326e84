// PBR_TABLES: the policy-based routing tables besides the main one. The group holds one named
// sub-section PBR_TABLE_<name> per table, with the table's routes; other sections name a table
// by its short name. PBR_TABLE_main is always there (so that "main" resolves) and writes
// nothing: the main table's routes belong to ROUTES.
#pragma once

#include <cstdint>

#include "cfgmodel/routing/CFWCfgRoutes.h"

// A route of a policy-based routing table.
class CFWCfgPBRRoute : public CFWCfgRouteBase {
public:
    explicit CFWCfgPBRRoute(CFWCfgSect* section) : CFWCfgRouteBase(section) {}
    CString GetCfgText() const override;
};

// How a table is consulted beside the main table.
enum : uint32_t {
    CFGPBR_ORDERING_DEFAULT = 0,
    CFGPBR_ORDERING_FIRST = 1,
    CFGPBR_ORDERING_ONLY = 2,
};

// One table: a named sub-section of PBR_TABLES.
class CFWCfgPBRTableSect : public CFWCfgRoutingTableSectBase {
public:
    // Ordering defaults to Only from firmware 8.50 on, else to Default.
    explicit CFWCfgPBRTableSect(CFWCfg* document);

    bool IsAutoCreated() const override { return m_autoCreated != 0; }
    // Interfaces that named the table by its old short name follow the rename.
    void OnSubSectRenamed(const CString& oldName) override;
    bool Write(CString& out, CFWCfgDocList& documents, int flags) override;
    bool Parse() override;
    CFWCfgItem* CreateItem() override;
    CString GetHeader(int flags) override;
    CString GetFooter(int flags) override;

    void SetOrdering(uint32_t ordering) { SetDword(m_ordering, ordering); }
    uint32_t GetOrdering() const { return m_ordering; }
    void SetRemoveIfaceRoutes(uint32_t remove) { SetDword(m_removeIfaceRoutes, remove ? 1u : 0u); }
    bool RemovesIfaceRoutes() const { return m_removeIfaceRoutes != 0; }
    // "First", "Only", else "Default".
    CString GetOrderingText() const;
    void SetAutoCreated() { m_autoCreated = 1; }
    // A table the 8.x text itself named "main" (the parser takes it as a table of its own):
    // kept in 8.x, left out of the XML with an ERROR.
    bool NamesTheMainTable() const;

private:
    uint32_t m_ordering = CFGPBR_ORDERING_DEFAULT;
    uint32_t m_removeIfaceRoutes = 0;
    uint32_t m_autoCreated = 0;
};

class CFWCfgPBRTablesSect : public CFWCfgSect {
public:
    explicit CFWCfgPBRTablesSect(CFWCfg* document);

    // The tables stand in 8.x ROUTES blocks opened by their PBRTABLE lines.
    CString GetTextBlockName() const override { return "ROUTES"; }

    // The tables of the parse (every table but main), then the routes of each.
    bool Parse() override;
    // The tables other than main, in order; 8.x only when there is one.
    bool HasContent() override;
    bool Write(CString& out, CFWCfgDocList& documents, int flags) override;
    // The XML bracket of the tables' routes is the section's own: it walks the sub-sections
    // once (walked again, their comment entries merged twice).

    // The table of that short name (any case); null for a null or empty name.
    CFWCfgPBRTableSect* FindTable(const char* shortName) const;

private:
    CFWCfgPBRTableSect* AddTable(const CString& shortName);
};
