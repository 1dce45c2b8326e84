// IGMPRULES: the multicast rule set. A rule decides how an IGMP report or query arriving on an
// interface from a network is handled (snooped, proxied or dropped), for which groups and
// sources, on which relay interface, and optionally with the group or source translated.
#pragma once

#include <cstdint>

#include "cfgmodel/rules/CFWCfgRuleBase.h"

enum : int32_t {
    CFGIGMP_SNOOP = 0,
    CFGIGMP_PROXY = 1,
    CFGIGMP_DROP = 2,
    CFGIGMP_REPORT = 1,
    CFGIGMP_QUERY = 2,
};

class CFWCfgIGMPRule : public CFWCfgFilterRule {
public:
    // With a document the destination defaults to the interface "core" and the network
    // 0.0.0.0.
    explicit CFWCfgIGMPRule(CFWCfgSect* section);
    ~CFWCfgIGMPRule() override;

    bool Validate() override;
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;
    // 0: the action word; 1: its description.
    CString GetDescription(int flags) const override;

    // Values with neither bit 0 nor bit 1 are ignored.
    void SetType(int32_t type);
    int32_t GetType() const { return m_type; }
    // Snoop, Proxy, Drop (case ignored); any other word gives Snoop.
    void SetActionByName(const char* word);
    // Values outside 0..2 are ignored.
    void SetAction(int32_t action);
    int32_t GetAction() const { return m_action; }
    const char* GetTypeKeyword() const;
    const char* GetActionKeyword() const;
    CString GetActionDescription() const;

    CFWCfgItem* GetRelayInterface() const { return m_relayInterface.GetTarget(); }
    void SetRelayInterface(CFWCfgObject* target) { m_relayInterface.SetTarget(target); }
    CFWCfgNetObject* GetMulticastGroup() const { return m_group.GetTarget(); }
    CFWCfgNetObject* GetMulticastSource() const { return m_source.GetTarget(); }
    void SetMulticastGroup(CFWCfgObject* target) { m_group.SetTarget(target); }
    void SetMulticastSource(CFWCfgObject* target) { m_source.SetTarget(target); }
    void SetFilter(uint32_t on) { SetDword(m_filter, on != 0); }
    void SetTranslateGroup(uint32_t on, CFWCfgObject* address, uint32_t allToOne);
    void SetTranslateSource(uint32_t on, CFWCfgObject* address, uint32_t allToOne);

    // Trimmed; empty, "none" and "(none)" empty the holder.
    void SetLogReceiverByName(const char* name);
    CString GetLogReceiverName() const;
    void SetLogSeverity(int32_t severity) { SetDword(m_logSeverity, severity); }
    // Empty gives 100 (default), a name the table does not hold -1.
    void SetLogSeverityName(const char* name);
    int32_t GetLogSeverity() const { return m_logSeverity; }
    CString GetLogSeverityText() const;

    // The row of the parser read at `line`; what it names and the model does not hold is
    // noted for the XML's WARNING and marks the line.
    void LoadFromRecord(const CfgRuleRec& record, int32_t line);

private:
    int32_t m_action = CFGIGMP_SNOOP;
    int32_t m_type = CFGIGMP_REPORT;
    CFWCfgIfaceRef m_relayInterface;
    CFWCfgNetObjectRef m_group;
    CFWCfgNetObjectRef m_source;
    uint32_t m_filter = 1;
    CFWCfgLogReceiverRef m_logReceiver;
    int32_t m_logSeverity = -1;
    uint32_t m_translateGroup = 0;
    CFWCfgNetObjectRef m_newGroup;
    uint32_t m_groupAllToOne = 0;
    uint32_t m_translateSource = 0;
    CFWCfgNetObjectRef m_newSource;
    uint32_t m_sourceAllToOne = 0;
    CfgLostParts m_lost;
};

class CFWCfgIGMPRulesSect : public CFWCfgRuleListSectBase {
public:
    explicit CFWCfgIGMPRulesSect(CFWCfg* document);

    // In 8.x only with a rule of the document's own.
    bool HasContent() override;
    bool Parse() override;
    CFWCfgItem* CreateItem() override;
};
