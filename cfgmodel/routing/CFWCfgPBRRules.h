// PBRRULES: the policy-based routing rules. A rule sends the traffic it matches through a named
// routing table in the forward and in the return direction ("main" where it names none).
#pragma once

#include "cfgmodel/core/CFWCfgRef.h"
#include "cfgmodel/rules/CFWCfgRuleBase.h"

class CFWCfgPBRTableSect;

class CFWCfgPBRRule : public CFWCfgServiceRule {
public:
    explicit CFWCfgPBRRule(CFWCfgSect* section);
    ~CFWCfgPBRRule() override;

    // The service rule's checks, then a routing table the rule named and the model does not
    // hold.
    bool Validate() override;
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;

    CFWCfgPBRTableSect* GetForwardTable() const { return m_forwardTable.GetTarget(); }
    CFWCfgPBRTableSect* GetReturnTable() const { return m_returnTable.GetTarget(); }
    void SetForwardTable(CFWCfgObject* table) { m_forwardTable.SetTarget(table); }
    void SetReturnTable(CFWCfgObject* table) { m_returnTable.SetTarget(table); }

    // The FWD and RET tables of a parser row read at `line`: a name no table answers leaves
    // the reference empty, marks the line and is kept for the check and the XML's WARNING.
    void LoadTablesFromRecord(const CfgRuleRec& record, int32_t line);
    const CStringArray& GetUnknownTables() const { return m_unknownTables; }

private:
    CFWCfgRoutingTableRef m_forwardTable;
    CFWCfgRoutingTableRef m_returnTable;
    CStringArray m_unknownTables;
};

class CFWCfgPBRRulesSect : public CFWCfgRuleListSectBase {
public:
    explicit CFWCfgPBRRulesSect(CFWCfg* document);

    // Every ROUTE rule of the parser; others (the parser makes none) are counted and named in
    // a WARNING of the writes.
    bool Parse() override;
    CFWCfgItem* CreateItem() override;
    CString GetFooter(int flags) override;

private:
    uint32_t m_notRoutes = 0;
};
