// A rule set of the tests' own over the rule bases: the pipe-rule records of the parser read
// with the bases' loaders, an 8.x line the parser reads back as a pipe rule, and an element
// naming the inline objects.
#pragma once

#include <cstdio>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgmodel/rules/CFWCfgRuleBase.h"
#include "cfgparser/CfgAccessors.h"

namespace ruletest {

// A rule record from lan 10.0.0.0/24 to wan anywhere, with the action and service word given.
inline CfgRuleRec LanToWanRule(const char* name, const char* action, const char* service)
{
    CfgRuleRec r{};
    std::snprintf(r.name, sizeof r.name, "%s", name);
    std::snprintf(r.action, sizeof r.action, "%s", action);
    r.srcIface = "lan";
    r.srcNet = "10.0.0.0/24";
    r.dstIface = "wan";
    r.dstNet = "0.0.0.0/0";
    std::snprintf(r.service, sizeof r.service, "%s", service);
    r.srcPortHigh = 65535;
    r.icmpAll = 1;
    return r;
}

class TestRule : public CFWCfgPipeChainRule {
public:
    using CFWCfgPipeChainRule::CFWCfgPipeChainRule;

    CString GetCfgText() const override
    {
        auto name = [](CFWCfgObject* object) { return object ? CString(object->GetNameSz()) : CString(); };
        auto net = [](CFWCfgNetObject* object) { return object ? object->GetDisplayText() : CString(); };
        CString text = "NAME " + m_name + " " + GetPipeText(true) + " " + GetScheduleText() + " ";
        text += name(GetSourceInterface()) + " " + net(GetSourceNetwork()) + " " + name(GetDestinationInterface()) + " " +
                net(GetDestinationNetwork()) + " ";
        return text + GetServiceText() + "\r\n";
    }
    void AppendXml(CString& out, int) override
    {
        CString service, schedule;
        AddAutoCreatedObjects(service, schedule);
        CString xml = "<TestRule ";
        AppendXmlAttr(xml, "Name", m_name);
        AppendXmlAttr(xml, "Service", service);
        if (!schedule.IsEmpty())
            AppendXmlAttr(xml, "Schedule", schedule);
        xml += GetPipeXml();
        AppendXmlEntryState(xml, this);
        out += xml + "/>\r\n";
    }
};

class TestRulesSect : public CFWCfgRuleListSectBase {
public:
    explicit TestRulesSect(CFWCfg* document) : CFWCfgRuleListSectBase(document, nullptr) { SetName("TESTRULES"); }

    CFWCfgItem* CreateItem() override { return new TestRule(this); }
    bool Parse() override
    {
        return LoadRules(ParserRows<CfgRuleRec>{Cfg_GetPipeRuleCount(), Cfg_GetPipeRule},
                         [&](const CfgOrigin& origin, const CfgRuleRec& record) -> CFWCfgItem* {
            auto* rule = static_cast<TestRule*>(LoadRuleBases(origin, record));
            rule->LoadPipesFromRecord(record, origin.line);
            return rule;
        });
    }
};

}  // namespace ruletest
