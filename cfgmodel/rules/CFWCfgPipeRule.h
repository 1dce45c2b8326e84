// PIPERULES: the traffic-shaping rule set. A pipe rule matches traffic as an IP rule does and
// sends it through forward and return pipe chains; everything it holds comes from the rule
// bases.
#pragma once

#include <utility>
#include <vector>

#include "cfgmodel/rules/CFWCfgRuleBase.h"

class CFWCfgPipeRule : public CFWCfgPipeChainRule {
public:
    explicit CFWCfgPipeRule(CFWCfgSect* section) : CFWCfgPipeChainRule(section) {}

    bool Validate() override;
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;

    // What the row named and the model does not hold ("pipe p9 is not known ...").
    CfgLostParts& GetLost() { return m_lost; }

private:
    CfgLostParts m_lost;
};

class CFWCfgPipeRulesSect : public CFWCfgRuleListSectBase {
public:
    explicit CFWCfgPipeRulesSect(CFWCfg* document);

    // In 8.x only with a rule of the document's own.
    bool HasContent() override;
    // Every Pipe rule of the parser; a row of another action (the parser makes none) is
    // left out with a WARNING naming its line, and the line is marked.
    bool Parse() override;
    CFWCfgItem* CreateItem() override;
    CString GetFooter(int flags) override;

private:
    // Line and action of each row left out.
    std::vector<std::pair<int32_t, CString>> m_notPipes;
};
