/*
 * Loads the parser's policy-based routing rows into rule objects and writes each one back as 8.x
 * text or as a 9.x RoutingRule element. The section's Parse creates a rule and fills it in steps:
 * filter, tables, schedule, service. Table names are resolved during that load, so the routing
 * tables have to be in the model before the rules are parsed. A name that finds no table is kept
 * in the rule, where Validate turns it into an error and AppendXml into a warning. Rows whose
 * action is not route become no rule; they are counted, and the footer reports the count.
 */
#include "cfgmodel/routing/CFWCfgPBRRules.h"

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/interfaces/CFWCfgIfaceBase.h"
#include "cfgmodel/routing/CFWCfgPBRTables.h"
#include "cfgparser/CfgAccessors.h"

namespace {

// A table of the 8.x text (main is none: the parser refuses "FWD main").
bool IsOwnTable(const CFWCfgPBRTableSect* table) { return table && !table->IsAutoCreated(); }

// The 9.x name of a rule's table: "main" for none.
CString XmlTableName(const CFWCfgPBRTableSect* table) { return table ? table->GetSubSectName() : CString("main"); }


}  // namespace

CFWCfgPBRRule::CFWCfgPBRRule(CFWCfgSect* section) : CFWCfgServiceRule(section), m_forwardTable(this), m_returnTable(this)
{
}

CFWCfgPBRRule::~CFWCfgPBRRule() = default;

void CFWCfgPBRRule::LoadTablesFromRecord(const CfgRuleRec& record, int32_t line)
{
    // Emptied first, so loading a second record into the same rule does not report the names of
    // the first.
    m_unknownTables.RemoveAll();
    const std::pair<CFWCfgRoutingTableRef*, const char*> tables[] = {{&m_forwardTable, record.fwdTable},
                                                                     {&m_returnTable, record.retTable}};
    for (const auto& [holder, name] : tables) {
        // Only a non-empty name that fails to resolve is kept. A rule that names no table is
        // normal and is written as "main" in the XML.
        if (!holder->SetTargetByName(name, line) && name && *name)
            m_unknownTables.Add(name);
    }
}

bool CFWCfgPBRRule::Validate()
{
    if (!CFWCfgServiceRule::Validate())
        return false;
    if (m_unknownTables.GetSize() > 0) {
        // Only the first unknown name goes into the error text; AppendXml warns about each of
        // them.
        SetErrorText(LoadStringFormat(IDS_CFG_PBR_UNKNOWN_TABLE, static_cast<const char*>(m_unknownTables[0])));
        return false;
    }
    return true;
}

CString CFWCfgPBRRule::GetCfgText() const
{
    CString line;
    if (!m_name.IsEmpty())
        line = "NAME " + m_name + " ";
    line += "ROUTE {";
    // The main table is auto-created and so gets no keyword. With forward table "dmz" and the main
    // table for return the result is "ROUTE { FWD dmz } "; with main both ways it is "ROUTE { } ".
    if (IsOwnTable(GetForwardTable()))
        line += " FWD " + GetForwardTable()->GetSubSectName();
    if (IsOwnTable(GetReturnTable()))
        line += " RET " + GetReturnTable()->GetSubSectName();
    line += " } ";
    return line + GetScheduleFilterAndServiceText();
}

void CFWCfgPBRRule::AppendXml(CString& out, int)
{
    CFWCfg* document = GetDocument();
    CString service, schedule;
    // Must run before the attributes are built: the schedule and service strings written below are
    // set by nothing else in this method.
    AddAutoCreatedObjects(service, schedule);
    const CString label = GetCfgItemName(this);
    for (INT_PTR i = 0; i < m_unknownTables.GetSize(); ++i)
        AddCfgMessage(CFGMSG_WARNING, LoadStringFormat(IDS_CFG_PBR_TABLE_LEFT_OUT, static_cast<const char*>(label),
                                                       static_cast<const char*>(m_unknownTables[i])));
    CString name = m_name;
    // A generated name is used for the XML only. Number 7 gives the base "RoutingRule_7", which is
    // then made unique in the section; m_name stays empty, so the 8.x text gains no NAME.
    if (name.IsEmpty()) {
        CString base;
        base.Format("RoutingRule_%ld", NextAutoObjectNumber());
        name = MakeUniqueAutoName(base, GetSection());
    }
    CString xml = "<RoutingRule ";
    AppendXmlAttr(xml, "Name", name);
    // A table that did not resolve is written as "main" too, which changes where the traffic goes;
    // the warnings above are what tells the user.
    AppendXmlAttr(xml, "ForwardRoutingTable", XmlTableName(GetForwardTable()));
    AppendXmlAttr(xml, "ReturnRoutingTable", XmlTableName(GetReturnTable()));
    if (GetSourceInterface())
        AppendXmlAttr(xml, "SourceInterface", ItemNameOf(GetSourceInterface()));
    if (GetSourceNetwork())
        AppendXmlNetObjectAttr(xml, "SourceNetwork", GetSourceNetwork(), false, document, true);
    if (GetDestinationInterface())
        AppendXmlAttr(xml, "DestinationInterface", ItemNameOf(GetDestinationInterface()));
    if (GetDestinationNetwork())
        AppendXmlNetObjectAttr(xml, "DestinationNetwork", GetDestinationNetwork(), false, document, true);
    if (!schedule.IsEmpty())
        AppendXmlAttr(xml, "Schedule", schedule);
    AppendXmlAttr(xml, "Service", service);
    AddCfgMessageOnce(CFGMSG_IGNORED, "Log is not configurable in 8.x");
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryState(xml, this);
    out += xml + "/>\r\n";
}

// ---- the section ----

CFWCfgPBRRulesSect::CFWCfgPBRRulesSect(CFWCfg* document) : CFWCfgRuleListSectBase(document, nullptr)
{
    SetName("PBRRULES");
    SetDescription(Cfg_GetSectionDescription("PBRRULES"));
}

CFWCfgItem* CFWCfgPBRRulesSect::CreateItem() { return new CFWCfgPBRRule(this); }

bool CFWCfgPBRRulesSect::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    // Reset here so that parsing again does not add to the earlier count.
    m_notRoutes = 0;
    return LoadRules(ParserRows<CfgRuleRec>{Cfg_GetPbrRuleCount(), Cfg_GetPbrRule},
                     [&](const CfgOrigin& origin, const CfgRuleRec& record) -> RowAnswer {
        if (FieldText(record.action).CompareNoCase("route") != 0) {
            ++m_notRoutes;
            document->AddUnconvertedLine(static_cast<uint32_t>(origin.line));
            return RowAnswer::LeftOut();
        }
        auto* rule = static_cast<CFWCfgPBRRule*>(CreateItem());
        if (!rule)
            return nullptr;
        rule->SetDisabled(origin.disabled);
        rule->LoadFilterFromRecord(record, origin.line);
        // Only a row that names no destination interface gets "any". One that names an interface
        // the model cannot find keeps the empty reference, so a failed lookup does not widen the
        // rule.
        if (!rule->GetDestinationInterface() && !(record.dstIface && *record.dstIface))
            rule->SetDestinationInterface(document->FindInterfaceOrGroup("any"));
        rule->LoadTablesFromRecord(record, origin.line);
        ApplyRuleSchedule(rule, &record, origin.line);
        rule->LoadServiceFromRecord(record, origin.line);
        return rule;
    });
}

CString CFWCfgPBRRulesSect::GetFooter(int flags)
{
    // The count is not cleared by writing, so each later write can report it again until the next
    // Parse.
    if (m_notRoutes)
        AddCfgMessageOnce(CFGMSG_WARNING, LoadStringFormat(IDS_CFG_PBR_NOT_ROUTE, static_cast<unsigned long>(m_notRoutes)));
    return CFWCfgRuleListSectBase::GetFooter(flags);
}
