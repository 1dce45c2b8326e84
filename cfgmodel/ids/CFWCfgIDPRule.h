// IDRULES and THRESHRULES: a FILTER row selecting traffic (the rule bases' filter, schedule and
// service) followed by action rows. IDP actions name signature groups and what to do when they
// match; threshold actions limit connection rates and counts. Both are 9.x rule elements with
// one child per action row.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cfgmodel/rules/CFWCfgRuleBase.h"
#include "platform/CString.h"

struct CfgOrigin;
struct CfgRuleActionRec;
struct CfgRuleRec;

// What the action rows of both rule kinds share.
struct CFWCfgDetectionAction {
    int32_t action = 0;        // 0 Ignore, 1 Audit, 2 Protect
    int32_t logSeverity = 100; // from the row's severity name; empty 100, unknown -1
    uint32_t log = 0;          // the row names a log destination
    uint32_t blacklist = 0;
    uint32_t blacklistTimeLimit = 0;  // seconds; 0 not given
    uint32_t blacklistBlockService = 0;
    uint32_t blacklistExceptEstablished = 0;

    // The common fields of a parser row.
    void LoadFromRecord(const CfgRuleActionRec& record);
};

struct CFWCfgIDPAction : CFWCfgDetectionAction {
    uint32_t severity = 15;  // IDS severity mask: 1 Scan, 2 Notice, 4 Attack, 8 Virus, 15 All
    CString signatures;
};

struct CFWCfgThresholdAction : CFWCfgDetectionAction {
    int32_t mode = 0;        // 0 rate (connections per second), 1 count
    uint32_t perFilter = 0;  // 1 per filter, 0 per source IP
    uint32_t threshold = 0;
};

// A rule with its owned action rows, and the parts of the rows and elements both kinds write.
template <class Action>
class CFWCfgDetectionRule : public CFWCfgServiceRule {
public:
    using CFWCfgServiceRule::CFWCfgServiceRule;

    CString GetDescription(int) const override { return CString(); }
    // The checks of the service rule; the error text cleared on success.
    bool Validate() override
    {
        if (!CFWCfgServiceRule::Validate())
            return false;
        SetErrorText(CString());
        return true;
    }

    Action* AddAction(const Action& action)
    {
        m_actions.push_back(std::make_unique<Action>(action));
        SetModified(1);
        return m_actions.back().get();
    }
    int GetActionCount() const { return static_cast<int>(m_actions.size()); }
    Action* GetAction(int index) const
    {
        return index >= 0 && index < GetActionCount() ? m_actions[static_cast<size_t>(index)].get() : nullptr;
    }
    void RemoveAction(Action* action)
    {
        for (auto it = m_actions.begin(); it != m_actions.end(); ++it) {
            if (it->get() == action) {
                m_actions.erase(it);
                SetModified(1);
                return;
            }
        }
    }
    void RemoveAllActions()
    {
        if (m_actions.empty())
            return;
        m_actions.clear();
        SetModified(1);
    }

protected:
    std::vector<std::unique_ptr<Action>> m_actions;
};

class CFWCfgIDPRule : public CFWCfgDetectionRule<CFWCfgIDPAction> {
public:
    explicit CFWCfgIDPRule(CFWCfgSect* section) : CFWCfgDetectionRule(section) {}

    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;

    void SetAlwaysInspect(uint32_t on) { SetDword(m_alwaysInspect, on != 0); }
    void SetInsertionEvasion(uint32_t on) { SetDword(m_insertionEvasion, on != 0); }
    bool GetAlwaysInspect() const { return m_alwaysInspect != 0; }
    bool GetInsertionEvasion() const { return m_insertionEvasion != 0; }
    // "Scan", "Notice", "Attack", "Virus", "All"; "???" for other masks.
    static const char* GetSeverityName(uint32_t mask);

private:
    uint32_t m_alwaysInspect = 0;
    uint32_t m_insertionEvasion = 1;
};

class CFWCfgThresholdRule : public CFWCfgDetectionRule<CFWCfgThresholdAction> {
public:
    explicit CFWCfgThresholdRule(CFWCfgSect* section) : CFWCfgDetectionRule(section) {}

    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;
};

// The section base of both rule sets: their rows read alike.
class CFWCfgDetectionRulesSect : public CFWCfgRuleListSectBase {
public:
    explicit CFWCfgDetectionRulesSect(CFWCfg* document) : CFWCfgRuleListSectBase(document, nullptr) {}

protected:
    using RuleCount = uint32_t (*)();
    using RuleGet = int32_t (*)(CfgOrigin*, CfgRuleRec*, uint32_t);
    using ActionCount = uint32_t (*)(uint32_t);
    using ActionGet = int32_t (*)(CfgOrigin*, CfgRuleActionRec*, uint32_t, uint32_t);
    // Each rule with the rule bases' loaders, then `fill` (its own fields) and, per action row,
    // `add` (false when the row cannot be held whole: its line is marked). A row that cannot be
    // read is named in a WARNING and its rule's line marked.
    template <class Rule, class Fill, class Add>
    bool ParseRules(RuleCount count, RuleGet get, ActionCount actionCount, ActionGet getAction, Fill fill, Add add);
};

class CFWCfgIDRulesSect : public CFWCfgDetectionRulesSect {
public:
    explicit CFWCfgIDRulesSect(CFWCfg* document);
    bool Parse() override;
    CFWCfgItem* CreateItem() override;
};

class CFWCfgThreshRulesSect : public CFWCfgDetectionRulesSect {
public:
    explicit CFWCfgThreshRulesSect(CFWCfg* document);
    bool Parse() override;
    CFWCfgItem* CreateItem() override;
};
