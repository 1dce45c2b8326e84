// RULE_TABLES: the named rule sets that Goto rules jump to. The group holds one named
// sub-section RULE_TABLE_<name> per table, whose rules are IP rules in every respect. In 8.x a
// table is a RULES block opened by its RULESET line; in 9.x an IPRuleSet of its own.
#pragma once

#include "cfgmodel/rules/CFWCfgIPRule.h"

class CFWCfgRuleTableRule : public CFWCfgIPRuleBase {
public:
    using CFWCfgIPRuleBase::CFWCfgIPRuleBase;
};

class CFWCfgRuleTableSect : public CFWCfgIPRuleSetSectBase {
public:
    explicit CFWCfgRuleTableSect(CFWCfg* document);

    CFWCfgItem* CreateItem() override;
    CString GetRuleSetName() const override { return GetSubSectName(); }
    // Goto rules of RULES and of every table that named the old name (any case) follow.
    void OnSubSectRenamed(const CString& oldName) override;
    CString GetHeader(int flags) override;
    CString GetFooter(int flags) override;
};

class CFWCfgRuleTablesSect : public CFWCfgSect {
public:
    explicit CFWCfgRuleTablesSect(CFWCfg* document);

    // Every table of the parse, then the rules of each; 0 when a table row cannot be read
    // or any table failed (all are parsed).
    bool Parse() override;
    CFWCfgItem* CreateItem() override { return nullptr; }
    // Only with tables.
    bool HasContent() override { return GetSubSectCount() > 0; }
    // A table's lines stand in a RULES block opened by its RULESET line.
    CString GetTextBlockName() const override { return "RULES"; }
    // The main rule set (RULES) is the IPRuleSet "main": no table holds that name in XML.
    bool ReservesSubSectName(const char* name) const override;
    // The XML pass (names made unique, comments merged) reaches the tables through the
    // section base, which walks the sub-sections: no BeginWrite of its own.
    bool Write(CString& out, CFWCfgDocList& documents, int flags) override;
};

// The name a Goto target is written under: the table's own spelling ("main" for the main
// rule set), found without regard to case by the name the 8.x text gives it; during the XML
// pass the name the table holds for it. Empty when no table bears it.
CString FindRuleSetName(CFWCfg* document, const CString& target);
