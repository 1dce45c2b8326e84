// DYNROUTINGPOLICY: filters of routes learned from a routing table or from OSPF processes, each
// with its actions (ADDROUTE into routing tables, EXPORT_OSPF into a process). The group holds
// one sub-section DRP_<filter> per filter, which holds the action sections DRA_OSPF_<filter>
// and DRA_ADDROUTE_<filter>. In 9.x a filter is a DynamicRoutingRule with one child per action.
#pragma once

#include <cstdint>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgRef.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgmodel/routing/CFWCfgPBRTables.h"

class CFWCfgDRPolicySect;
class CFWCfgDRAOSPFSect;
class CFWCfgDRAAddRouteSect;

class CFWCfgDynRoutingPolicySect : public CFWCfgSect {
public:
    explicit CFWCfgDynRoutingPolicySect(CFWCfg* document);
    ~CFWCfgDynRoutingPolicySect() override;

    bool Parse() override;
    // Sources and processes the model cannot hold mark their lines (OSPF loads after this).
    int Link() override;
    bool HasUsedObjects(bool withParents, CFWCfg* document) override;
    bool HasContent() override;
    bool WantsComments() override { return false; }
    bool Write(CString& out, CFWCfgDocList& documents, int flags) override;

    int GetFilterCount() const { return GetSubSectCount(); }
    CFWCfgDRPolicySect* GetFilter(int index) const;
    CFWCfgDRPolicySect* FindFilter(const char* name) const;
};

class CFWCfgDRPolicySect : public CFWCfgSect {
public:
    // Creates DRA_OSPF_<name> and then DRA_ADDROUTE_<name>.
    CFWCfgDRPolicySect(CFWCfg* document, const char* name, CFWCfgDynRoutingPolicySect* group);
    ~CFWCfgDRPolicySect() override;

    bool Validate() override;
    CFWCfgSect* GetParentObject() const override { return m_group; }
    void OnSubSectRenamed(const CString& oldName) override;
    bool HasUsedObjects(bool, CFWCfg*) override { return true; }
    bool WantsComments() override { return false; }
    bool Write(CString& out, CFWCfgDocList& documents, int flags) override;
    bool Parse() override;

    // The parser's handle of the policy, pointer-sized (never narrowed); 0 loads no actions.
    void SetParserKey(uintptr_t key) { m_parserKey = key; }
    uintptr_t GetParserKey() const { return m_parserKey; }
    void SetSourceName(const CString& name) { SetString(m_sourceName, name); }
    const CString& GetSourceName() const { return m_sourceName; }
    void SetFromTable(uint32_t fromTable) { SetDword(m_fromTable, fromTable != 0); }
    bool IsFromTable() const { return m_fromTable != 0; }
    void SetTagRange(uint32_t low, uint32_t high) { SetPair(m_tagLow, m_tagHigh, low, high); }
    void SetMetricRange(uint32_t low, uint32_t high) { SetPair(m_metricLow, m_metricHigh, low, high); }
    void SetRouteType(uint32_t type) { SetDword(m_routeType, type); }
    void SetDestIface(CFWCfgObject* iface) { m_destIface.SetTarget(iface); }
    void SetDestNetIn(CFWCfgObject* network) { m_destNetIn.SetTarget(network); }
    void SetDestNetExactly(CFWCfgObject* network) { m_destNetExactly.SetTarget(network); }
    void SetNextHop(CFWCfgObject* address) { m_nextHop.SetTarget(address); }
    void SetRouterID(CFWCfgObject* address) { m_routerId.SetTarget(address); }
    bool HasDestNetIn() const { return !m_destNetIn.IsEmpty(); }
    bool HasDestNetExactly() const { return !m_destNetExactly.IsEmpty(); }
    void SetLogReceiverByName(const char* name);
    void SetLogSeverity(int32_t value) { SetDword(m_logSeverity, value); }
    // An empty name gives 100 (default), one not in the severity table -1.
    void SetLogSeverityName(const char* name);
    int32_t GetLogSeverity() const { return m_logSeverity; }
    CString GetLogReceiverName() const;
    CString GetLogSeverityText() const;
    // The line of the FILTER row (0 when not loaded), marked when its source names nothing.
    void SetLine(int32_t line) { m_line = line; }
    int32_t GetLine() const { return m_line; }
    // A FILTER row under REM: written back under REM, and disabled in XML.
    void SetFilterDisabled(bool disabled) { SetDword(m_disabled, disabled ? 1u : 0u); }
    bool IsFilterDisabled() const { return m_disabled != 0; }
    // Whether the source names a routing table ("main" included) or an OSPF process.
    bool SourceResolves() const;

    CFWCfgDRAOSPFSect* GetOSPFActions() const;
    CFWCfgDRAAddRouteSect* GetAddRouteActions() const;
    // "dynamic routing filter <name>" for messages.
    CString GetMessageLabel() const;

private:
    uintptr_t m_parserKey = 0;
    CString m_sourceName;
    uint32_t m_fromTable = 0;
    uint32_t m_tagLow = 0, m_tagHigh = 0;
    uint32_t m_metricLow = 0, m_metricHigh = 0;
    uint32_t m_routeType = 0;
    CFWCfgIfaceRef m_destIface;
    CFWCfgNetObjectRef m_destNetIn;
    CFWCfgNetObjectRef m_destNetExactly;
    CFWCfgNetObjectRef m_nextHop;
    CFWCfgNetObjectRef m_routerId;
    CFWCfgLogReceiverRef m_logReceiver;
    int32_t m_logSeverity = -1;
    int32_t m_line = 0;
    uint32_t m_disabled = 0;
    CFWCfgDynRoutingPolicySect* m_group;
};

// A named action section of a filter: no header, no footer.
class CFWCfgDRActionSectBase : public CFWCfgSect {
public:
    CFWCfgDRActionSectBase(CFWCfg* document, CFWCfgDRPolicySect* filter);

    bool Validate() override;
    CFWCfgSect* GetParentObject() const override { return m_filter; }
    bool HasContent() override;
    CString GetHeader(int) override { return CString(); }
    CString GetFooter(int) override { return CString(); }
    bool WantsComments() override { return true; }
    // Sets the full name again from the owning filter's short name.
    virtual void OnOwnerRenamed() = 0;
    CFWCfgDRPolicySect* GetFilter() const { return m_filter; }

protected:
    CFWCfgDRPolicySect* m_filter;
};

class CFWCfgDRAOSPFSect : public CFWCfgDRActionSectBase {
public:
    CFWCfgDRAOSPFSect(CFWCfg* document, CFWCfgDRPolicySect* filter);
    bool Parse() override;
    CFWCfgItem* CreateItem() override;
    void OnOwnerRenamed() override;
};

class CFWCfgDRAAddRouteSect : public CFWCfgDRActionSectBase {
public:
    CFWCfgDRAAddRouteSect(CFWCfg* document, CFWCfgDRPolicySect* filter);
    bool Parse() override;
    CFWCfgItem* CreateItem() override;
    void OnOwnerRenamed() override;
};

// An action: no name; the line it was read from (0 when not loaded).
class CFWCfgDRActionBase : public CFWCfgItem {
public:
    explicit CFWCfgDRActionBase(CFWCfgSect* section) : CFWCfgItem(section) {}
    CFWCfgDRPolicySect* GetFilter() const;
    int32_t m_line = 0;
};

class CFWCfgRoutingTableRefList : public CFWCfgTypedRefList<CFWCfgPBRTableSect> {
public:
    using CFWCfgTypedRefList::CFWCfgTypedRefList;
};

class CFWCfgDRAddRoute : public CFWCfgDRActionBase {
public:
    explicit CFWCfgDRAddRoute(CFWCfgSect* section);
    ~CFWCfgDRAddRoute() override;

    bool Validate() override;
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;
    // "<filter's label> ADDROUTE": the line the user finds it by.
    CString GetUnnamedLabel() const override;
    void RenameIfaceInKeptText(const CString& oldName, const CString& newName, bool refit) override;
    void ListKeptIfaceTexts(std::vector<const CString*>& texts) const override;

    // Tables by short name, split at commas; unknown names are dropped (and, read from a row,
    // kept as written with the line marked). The number of tables held.
    int SetDestTablesText(const char* text);
    CString GetDestTablesText() const;
    // As the other proxy-ARP lists read it (ReadProxyArpList): a pattern or exclusion is expanded
    // and kept for the 8.x line; names that find nothing are left out and the text is kept as
    // written. 1, 0 for a null text or without document, -1 when a name found nothing (the
    // caller marks the line).
    int SetProxyARPText(const char* text);
    void AddProxyARPIface(CFWCfgObject* iface) { m_proxyArpIfaces.Add(iface); }
    bool HasProxyARPIface(const CFWCfgObject* iface) const { return m_proxyArpIfaces.Contains(iface); }
    void SetOffsetMetric(int32_t value) { SetDword(m_offsetMetric, value); }
    void SetOffsetMetricType2(int32_t value) { SetDword(m_offsetMetricType2, value); }
    void SetLimitMetric(uint32_t low, uint32_t high) { SetPair(m_limitLow, m_limitHigh, low, high); }
    void SetOverrideStatic(uint32_t on) { SetDword(m_overrideStatic, on != 0); }
    void SetAllowDefault(uint32_t on) { SetDword(m_allowDefault, on != 0); }
    // The tables of a row that are not all held: written back as read.
    void SetUnresolvedTables(const CString& tables) { SetString(m_tablesText, tables); }
    bool IsUnresolved() const { return !m_tablesText.IsEmpty() || m_proxyArpUnknown; }

private:
    CFWCfgRoutingTableRefList m_tables;
    int32_t m_offsetMetric = 0;
    int32_t m_offsetMetricType2 = 0;
    uint32_t m_limitLow = 0, m_limitHigh = 0;
    uint32_t m_overrideStatic = 0;
    uint32_t m_allowDefault = 0;
    uint32_t m_proxyArpAll = 0;
    CFWCfgIfaceRefList m_proxyArpIfaces;
    CString m_tablesText;
    // The proxy-ARP text for the 8.x line: a pattern as written, or a list with names that find
    // nothing (m_proxyArpUnknown).
    CString m_proxyArpText;
    bool m_proxyArpUnknown = false;
};

class CFWCfgDRExportOSPF : public CFWCfgDRActionBase {
public:
    explicit CFWCfgDRExportOSPF(CFWCfgSect* section);
    ~CFWCfgDRExportOSPF() override;

    bool Validate() override;
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;

    // The process exported to (kept as text, found at write and check time).
    void SetProcessName(const CString& name) { SetString(m_process, name); }
    const CString& GetProcessName() const { return m_process; }
    bool ProcessResolves() const;
    void SetTag(uint32_t tag) { SetDword(m_setTag, tag); }
    void SetRouteType(uint32_t type) { SetDword(m_setRouteType, type); }
    void SetOffsetMetric(int32_t value) { SetDword(m_offsetMetric, value); }
    void SetLimitMetric(uint32_t low, uint32_t high) { SetPair(m_limitLow, m_limitHigh, low, high); }
    void SetForward(CFWCfgObject* address) { m_forward.SetTarget(address); }

private:
    CString m_process;
    uint32_t m_setTag = 0;
    uint32_t m_setRouteType = 0;
    int32_t m_offsetMetric = 0;
    uint32_t m_limitLow = 0, m_limitHigh = 0;
    CFWCfgNetObjectRef m_forward;
};
