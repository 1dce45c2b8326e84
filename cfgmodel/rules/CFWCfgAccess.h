// ACCESS: the IP access (anti-spoofing) rules. Each row pairs a receiving interface with a
// source network and accepts, drops or expects traffic on that pairing.
#pragma once

#include <cstdint>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgRef.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgmodel/rules/CFWCfgRuleBase.h"

struct CfgAccessRec;

// Access actions.
enum : int32_t {
    CFGACCESS_DROP = 0,
    CFGACCESS_ACCEPT = 1,
    CFGACCESS_EXPECT = 2,
};

class CFWCfgAccessRule : public CFWCfgItem {
public:
    explicit CFWCfgAccessRule(CFWCfgSect* section);
    ~CFWCfgAccessRule() override;

    // The name (at most 31 characters, may be empty), an interface, and a network without
    // user authentication information.
    bool Validate() override;
    bool DropsMatches() const override { return m_action == CFGACCESS_DROP; }
    CString GetName() const override { return m_name; }
    const char* GetNameSz() const override { return m_name; }
    void SetName(const CString& name) override { SetString(m_name, name); }
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;
    // 0: the action keyword; 1: its description.
    CString GetDescription(int flags) const override;

    void SetAction(int32_t action) { SetDword(m_action, action); }
    // Case ignored; an unknown keyword gives Drop.
    void SetActionByName(const char* keyword);
    int32_t GetAction() const { return m_action; }
    // "Drop", "Accept", "Expect"; "???" for other values.
    const char* GetActionKeyword() const;
    CString GetActionDescription() const;

    CFWCfgItem* GetInterface() const { return dynamic_cast<CFWCfgItem*>(m_interface.CFWCfgRef::GetTarget()); }
    CFWCfgNetObject* GetNetwork() const { return m_network.GetTarget(); }
    void SetInterface(CFWCfgObject* target) { m_interface.SetTarget(target); }
    void SetNetwork(CFWCfgObject* target) { m_network.SetTarget(target); }

    void SetLogReceiverByName(const char* name) { m_logReceiver.SetTargetByName(name); }
    CString GetLogReceiverName() const;
    void SetLogSeverity(int32_t severity) { SetDword(m_logSeverity, severity); }
    // Empty gives 100 (default), a name the table does not hold -1.
    void SetLogSeverityName(const char* name);
    int32_t GetLogSeverity() const { return m_logSeverity; }
    // The 8.x name; empty when the value has none.
    CString GetLogSeverityText() const;

    // The row of the parser read at `line`; what it names and the model does not hold is
    // noted for the XML's WARNING and marks the line.
    void LoadFromRecord(const CfgAccessRec& record, int32_t line);

private:
    CString m_name;
    int32_t m_action = CFGACCESS_DROP;
    CFWCfgIfaceRef m_interface;
    CFWCfgNetObjectRef m_network;
    CFWCfgLogReceiverRef m_logReceiver;
    int32_t m_logSeverity = -1;
    CfgLostParts m_lost;
};

// On the rule sets' section base for its row ending (comments, name check, loaded mark).
class CFWCfgAccessSect : public CFWCfgRuleListSectBase {
public:
    explicit CFWCfgAccessSect(CFWCfg* document);

    bool Parse() override;
    CFWCfgItem* CreateItem() override;
};
